#ifndef VELA_VARIATIONAL_NORMAL_FULLRANK_HPP
#define VELA_VARIATIONAL_NORMAL_FULLRANK_HPP

// The full-rank Gaussian family q = N(mu, L L^T), parameterised by the mean
// and the lower-triangular Cholesky factor L of the covariance:
// transform(eta) = L eta + mu, and
// H(q) = D/2 (1 + log 2 pi) + sum_d log |L_dd|.
// Every operation that takes a factor from outside rejects non-zeros above
// the diagonal; the element-wise arithmetic of the ascent keeps them zero.
// While the family knows its upper triangle to be zero, the products with
// L, its gradient and the ascent's step leave that triangle out, with the
// same results to the bit.
//
// The ELBO gradient (calc_grad) over draws zeta = L eta + mu is
//   d/dmu = mean of grad log p(zeta),
//   d/dL  = lower triangle of mean of grad log p(zeta) eta^T, plus
//           diag(1 / L_dd), the entropy's gradient
// (Kucukelbir et al. 2017, eq. 10).

#include "vela/variational/gaussian_family.hpp"

#include <Eigen/Dense>
#include <cstddef>

namespace vela {
namespace variational {

class normal_fullrank
    : public internal::gaussian_family<normal_fullrank, Eigen::MatrixXd> {
 public:
  /** mu = 0 of length n, L = the n x n zero matrix: a container. */
  explicit normal_fullrank(std::size_t n);
  /** mu = theta, L = I: N(theta, I), the start of ADVI. */
  explicit normal_fullrank(const Eigen::VectorXd& theta);
  /**
   * @throw std::invalid_argument when L is not square or its size differs
   *   from mu's
   * @throw std::domain_error when mu or L holds a NaN or L has a non-zero
   *   above its diagonal
   */
  normal_fullrank(const Eigen::VectorXd& mu, const Eigen::MatrixXd& L_chol);

  const Eigen::MatrixXd& L_chol() const { return scale_; }
  void set_L_chol(const Eigen::MatrixXd& L_chol) { set_scale(L_chol); }

  double entropy() const override;
  Eigen::VectorXd transform(const Eigen::VectorXd& eta) const override;

 private:
  friend class internal::gaussian_family<normal_fullrank, Eigen::MatrixXd>;

  static constexpr const char* name = "vela::variational::normal_fullrank";

  // What the shared operations ask of this family (gaussian_family.hpp).
  static void check_mu(const Eigen::VectorXd& mu, int dimension);
  static void check_scale(const Eigen::MatrixXd& L_chol, int dimension);
  void transform_to(const Eigen::VectorXd& eta, Eigen::VectorXd& zeta) const;

  /**
   * The lower triangle of the sum of the draws' g eta^T, made the mean over
   * n draws plus diag(1 / L_dd). It is written straight into the factor of
   * the gradient family, with no scan of it and without its upper triangle
   * where that is known to be zero, whenever the checks of set_L_chol are
   * known to pass: square, lower triangular and of the right size it is by
   * its making, and with every term g_i eta_j finite no entry below the
   * diagonal can be NaN, since that takes infinities of both signs in one
   * sum, so that only the diagonal needs the NaN check.
   */
  class scale_gradient {
   public:
    scale_gradient(const normal_fullrank& q, int n) : q_(q), n_(n) {}
    void add(const Eigen::VectorXd& g, const Eigen::VectorXd& eta);
    void move_into(normal_fullrank& grad);

   private:
    /** The gradient's lower triangle into dst, and zeros above it when
        zero_upper. */
    void write(Eigen::MatrixXd& dst, bool zero_upper) const;

    const normal_fullrank& q_;
    int n_;
    int added_ = 0;
    // Every draw's terms but the last's, below the diagonal, for n > 1.
    Eigen::MatrixXd sum_;
    // The last draw: its terms join the sum as the gradient is written.
    Eigen::VectorXd g_, eta_;
    bool finite_terms_ = true;
    Eigen::VectorXd inverse_diagonal_;
  };
};

}  // namespace variational
}  // namespace vela

#endif
