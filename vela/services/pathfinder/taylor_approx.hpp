#ifndef VELA_SERVICES_PATHFINDER_TAYLOR_APPROX_HPP
#define VELA_SERVICES_PATHFINDER_TAYLOR_APPROX_HPP

// The normal approximation of the posterior at one iterate of a Pathfinder
// path (Zhang, Carpenter, Gelman and Vehtari, "Pathfinder: parallel
// quasi-Newton variational inference", JMLR 23, 2022, Algorithm 3): mean
// x - H g and covariance H, the limited-memory BFGS inverse-Hessian estimate
// built from the last m difference pairs on the initial estimate
// Lambda = diag(alpha), in the compact form of Byrd, Nocedal and Schnabel
// (Math. Programming 63, 1994, p. 129):
//
//   H = Lambda + Lambda Y N + N^T Y^T Lambda + N^T B N,
//   R = upper triangle of S^T Y,  D = diag(R),  N = -R^{-1} S^T,
//   B = Y^T Lambda Y + diag(D).
//
// Short histories relative to the dimension (n > 2m) are kept in a low-rank
// ("sparse") form that never builds an n x n matrix.

#include <Eigen/Dense>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

/** One normal approximation N(x_center, H). */
struct taylor_approx_t {
  /** The mean, x - H g. */
  Eigen::VectorXd x_center;
  /** Half the log-determinant of H: log |det T| for the draw map z = T u +
      x_center. */
  double logDetCholHk = 0;
  /** Dense form: U upper triangular with H = U^T U (n x n). Sparse form: U
      upper triangular with K = U^T U (2m x 2m). */
  Eigen::MatrixXd L_approx;
  /** Sparse form: Q (n x 2m, orthonormal columns) with
      H = Lambda^{1/2} (I + Q (K - I) Q^T) Lambda^{1/2}. Dense form: empty. */
  Eigen::MatrixXd Qk;
  /** A copy of the diagonal of Lambda. */
  Eigen::VectorXd alpha;
  /** True for the dense form. */
  bool full = false;
};

/**
 * The dense form: H built and factored as an n x n matrix, for n <= 2m.
 *
 * @param Y gradient differences, n x m, oldest pair first
 * @param alpha the diagonal of Lambda, positive
 * @param D the curvatures s_i . y_i, positive
 * @param Nt N^T, n x m (N = -R^{-1} S^T)
 * @param x the iterate
 * @param g the gradient of the minimised objective (-log p) at x
 * @throw std::domain_error when rounding has made H lose positive
 *   definiteness, so that its Cholesky factorisation fails
 */
taylor_approx_t taylor_approximation_dense(
    const Eigen::Ref<const Eigen::MatrixXd>& Y, const Eigen::VectorXd& alpha,
    const Eigen::VectorXd& D, const Eigen::Ref<const Eigen::MatrixXd>& Nt,
    const Eigen::VectorXd& x, const Eigen::VectorXd& g);

/**
 * The sparse form, for n > 2m. With U = [Lambda^{1/2} Y, Lambda^{-1/2} N^T]
 * = Q Rbar (thin Householder QR) and M = [[0, I], [I, B]],
 * H = Lambda^{1/2} (I + U M U^T) Lambda^{1/2}
 *   = Lambda^{1/2} (I + Q (K - I) Q^T) Lambda^{1/2},  K = Rbar M Rbar^T + I,
 * so det H = det Lambda det K. Costs O(n m^2).
 *
 * Arguments as for the dense form.
 * @throw std::domain_error when the Cholesky factorisation of K fails
 */
taylor_approx_t taylor_approximation_sparse(
    const Eigen::Ref<const Eigen::MatrixXd>& Y, const Eigen::VectorXd& alpha,
    const Eigen::VectorXd& D, const Eigen::Ref<const Eigen::MatrixXd>& Nt,
    const Eigen::VectorXd& x, const Eigen::VectorXd& g);

/**
 * The approximation at iterate x from the m pairs in the first columns of
 * the work matrices: builds R and D, overwrites S with N^T (S is scratch for
 * this iterate), then takes the sparse form when n > 2m and the dense form
 * otherwise. With no pair (m = 0) there is no approximation.
 *
 * @param Y gradient differences, n x m
 * @param S parameter differences, n x m; overwritten
 * @param alpha the diagonal of Lambda
 * @param x the iterate
 * @param g the gradient of the minimised objective at x
 * @throw std::domain_error when m = 0 or a Cholesky factorisation fails
 */
taylor_approx_t taylor_approximation(
    const Eigen::Ref<const Eigen::MatrixXd>& Y, Eigen::Ref<Eigen::MatrixXd> S,
    const Eigen::VectorXd& alpha, const Eigen::VectorXd& x,
    const Eigen::VectorXd& g);

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
