#include "vela/services/pathfinder/taylor_approx.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

namespace {

// B = Y^T Lambda Y + diag(D), the product as a symmetric rank-k update of
// A^{1/2} = Y^T Lambda^{1/2}.
Eigen::MatrixXd middle_matrix(const Eigen::Ref<const Eigen::MatrixXd>& Y,
                              const Eigen::VectorXd& alpha,
                              const Eigen::VectorXd& D) {
  const Eigen::Index m = Y.cols();
  const Eigen::MatrixXd half
      = Y.transpose() * alpha.array().sqrt().matrix().asDiagonal();
  Eigen::MatrixXd B = Eigen::MatrixXd::Zero(m, m);
  B.selfadjointView<Eigen::Lower>().rankUpdate(half);
  B.triangularView<Eigen::StrictlyUpper>() = B.transpose();
  B.diagonal() += D;
  return B;
}

// The factorisation is usable only when it ran to its end with a positive,
// finite pivot everywhere: Eigen stops at a pivot <= 0 but lets a NaN pivot
// through, and a partial factor would give a wrong log-determinant and
// wrong draws that could still win the ELBO comparison.
void check_factor(const Eigen::LLT<Eigen::MatrixXd>& llt,
                  const char* function, const char* matrix) {
  const auto diag = llt.matrixLLT().diagonal().array();
  if (llt.info() != Eigen::Success || !diag.allFinite() || !(diag > 0).all())
    throw std::domain_error(std::string(function) + ": " + matrix
                            + " is not positive definite; its Cholesky "
                              "factorisation failed.");
}

}  // namespace

taylor_approx_t taylor_approximation_dense(
    const Eigen::Ref<const Eigen::MatrixXd>& Y, const Eigen::VectorXd& alpha,
    const Eigen::VectorXd& D, const Eigen::Ref<const Eigen::MatrixXd>& Nt,
    const Eigen::VectorXd& x, const Eigen::VectorXd& g) {
  const Eigen::MatrixXd B = middle_matrix(Y, alpha, D);
  // A = Y^T Lambda; H = A^T N + N^T (A + B N) + Lambda.
  const Eigen::MatrixXd A = Y.transpose() * alpha.asDiagonal();
  Eigen::MatrixXd H
      = A.transpose() * Nt.transpose() + Nt * (A + B * Nt.transpose());
  H.diagonal() += alpha;
  const Eigen::LLT<Eigen::MatrixXd> llt(H);
  check_factor(llt, "taylor_approximation_dense",
               "the inverse Hessian estimate");
  taylor_approx_t approx;
  approx.L_approx = llt.matrixU();
  approx.logDetCholHk
      = llt.matrixLLT().diagonal().array().abs().log().sum();
  approx.x_center = x - H * g;
  approx.alpha = alpha;
  approx.full = true;
  return approx;
}

taylor_approx_t taylor_approximation_sparse(
    const Eigen::Ref<const Eigen::MatrixXd>& Y, const Eigen::VectorXd& alpha,
    const Eigen::VectorXd& D, const Eigen::Ref<const Eigen::MatrixXd>& Nt,
    const Eigen::VectorXd& x, const Eigen::VectorXd& g) {
  const Eigen::Index n = Y.rows();
  const Eigen::Index m = Y.cols();
  const Eigen::MatrixXd B = middle_matrix(Y, alpha, D);
  // W^T = [Lambda^{1/2} Y, Lambda^{-1/2} N^T], n x 2m, factored in place.
  Eigen::MatrixXd Wt(n, 2 * m);
  Wt.leftCols(m) = alpha.array().sqrt().matrix().asDiagonal() * Y;
  Wt.rightCols(m)
      = alpha.array().inverse().sqrt().matrix().asDiagonal() * Nt;
  Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(Wt);
  const Eigen::MatrixXd Rbar
      = qr.matrixQR().topRows(2 * m).triangularView<Eigen::Upper>();
  taylor_approx_t approx;
  approx.Qk = Eigen::MatrixXd::Identity(n, 2 * m);
  approx.Qk.applyOnTheLeft(qr.householderQ());

  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(2 * m, 2 * m);
  M.topRightCorner(m, m).setIdentity();
  M.bottomLeftCorner(m, m).setIdentity();
  M.bottomRightCorner(m, m) = B;
  Eigen::MatrixXd K = Rbar * M * Rbar.transpose();
  K.diagonal().array() += 1.0;
  const Eigen::LLT<Eigen::MatrixXd> llt(K);
  check_factor(llt, "taylor_approximation_sparse",
               "the low-rank factor K of the inverse Hessian estimate");
  approx.L_approx = llt.matrixU();
  approx.logDetCholHk
      = llt.matrixLLT().diagonal().array().abs().log().sum()
        + 0.5 * alpha.array().log().sum();

  // x_center = x - H g from matrix-vector products only.
  const Eigen::VectorXd v = Nt.transpose() * g;
  const Eigen::VectorXd a = alpha.cwiseProduct(g);
  const Eigen::VectorXd t = Y.transpose() * a + B * v;
  const Eigen::VectorXd c = a + alpha.cwiseProduct(Y * v) + Nt * t;
  approx.x_center = x - c;
  approx.alpha = alpha;
  approx.full = false;
  return approx;
}

taylor_approx_t taylor_approximation(
    const Eigen::Ref<const Eigen::MatrixXd>& Y, Eigen::Ref<Eigen::MatrixXd> S,
    const Eigen::VectorXd& alpha, const Eigen::VectorXd& x,
    const Eigen::VectorXd& g) {
  const Eigen::Index n = Y.rows();
  const Eigen::Index m = Y.cols();
  // Without a pair the history has seen no curvature, and Lambda alone
  // (all ones until a pair updates it) is a scale made up, not estimated.
  if (m == 0)
    throw std::domain_error(
        "taylor_approximation: no step so far has positive curvature "
        "(s . y > 0), so there is no normal approximation.");
  const Eigen::MatrixXd R
      = (S.transpose() * Y).triangularView<Eigen::Upper>();
  const Eigen::VectorXd D = R.diagonal();
  // N^T = -(R^{-1} S^T)^T = -S R^{-T}, solved in place on S.
  R.transpose().triangularView<Eigen::Lower>().solveInPlace<Eigen::OnTheRight>(
      S);
  S = -S;
  if (n > 2 * m)
    return taylor_approximation_sparse(Y, alpha, D, S, x, g);
  return taylor_approximation_dense(Y, alpha, D, S, x, g);
}

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela
