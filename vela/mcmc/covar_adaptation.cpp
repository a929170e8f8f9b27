/*
 * Ties the window handling of windowed_adaptation to a dense covariance estimator, handing
 * learn_metric the shrinkage as a callback.
 */
#include "vela/mcmc/covar_adaptation.hpp"

namespace vela {
namespace mcmc {

covar_adaptation::covar_adaptation(Eigen::Index n)
    : windowed_adaptation("covariance"), estimator_(n) {}

bool covar_adaptation::learn_covariance(Eigen::MatrixXd& covar,
                                        const Eigen::VectorXd& q) {
  return learn_metric(
      estimator_, covar, q, [](Eigen::MatrixXd& c, const double n) {
        // With n = 5 both weights are 0.5, so a variance of 2 becomes 1.0005.
        c = (n / (n + 5.0)) * c
            + 1e-3 * (5.0 / (n + 5.0))
                  * Eigen::MatrixXd::Identity(c.rows(), c.cols());
      });
}

}  // namespace mcmc
}  // namespace vela
