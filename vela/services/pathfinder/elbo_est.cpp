#include "vela/services/pathfinder/elbo_est.hpp"

#include <utility>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

Eigen::MatrixXd approximate_samples(Eigen::MatrixXd&& u,
                                    const taylor_approx_t& approx) {
  if (approx.full) {
    Eigen::MatrixXd z
        = approx.L_approx.triangularView<Eigen::Upper>().transpose() * u;
    z.colwise() += approx.x_center;
    return z;
  }
  // Q (U^T - I) (Q^T u) + u, then each row i scaled by sqrt(alpha_i) and
  // shifted by x_center_i. U^T, the lower factor of K = U^T U: with U itself
  // the draws would have covariance Lambda^{1/2} (I + Q (U U^T - I) Q^T)
  // Lambda^{1/2}, which is not H, and their log q would be wrong.
  Eigen::MatrixXd z = std::move(u);
  const Eigen::MatrixXd qt_u = approx.Qk.transpose() * z;
  Eigen::MatrixXd inner
      = approx.L_approx.triangularView<Eigen::Upper>().transpose() * qt_u;
  inner -= qt_u;
  z.noalias() += approx.Qk * inner;
  z.array().colwise() *= approx.alpha.array().sqrt();
  z.colwise() += approx.x_center;
  return z;
}

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela
