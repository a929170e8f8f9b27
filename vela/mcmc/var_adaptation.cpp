/*
 * Connects the windowed schedule to a per-coordinate variance estimator, supplying the shrinkage
 * that runs when a window closes.
 */
#include "vela/mcmc/var_adaptation.hpp"

namespace vela {
namespace mcmc {

var_adaptation::var_adaptation(Eigen::Index n)
    : windowed_adaptation("variance"), estimator_(n) {}

bool var_adaptation::learn_variance(Eigen::VectorXd& var,
                                    const Eigen::VectorXd& q) {
  return learn_metric(estimator_, var, q,
                      [](Eigen::VectorXd& v, const double n) {
                        // With n = 20 draws, v becomes 0.8 v + 0.0002.
                        v = (n / (n + 5.0)) * v
                            + 1e-3 * (5.0 / (n + 5.0))
                                  * Eigen::VectorXd::Ones(v.size());
                      });
}

}  // namespace mcmc
}  // namespace vela
