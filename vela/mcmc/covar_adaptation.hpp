#ifndef VELA_MCMC_COVAR_ADAPTATION_HPP
#define VELA_MCMC_COVAR_ADAPTATION_HPP

#include "vela/mcmc/welford_covar_accumulator.hpp"
#include "vela/mcmc/windowed_adaptation.hpp"

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/**
 * Estimation of the dense inverse metric: the covariance of each window's
 * draws, shrunk towards 1e-3 I as
 *   (n / (n + 5)) covar + 1e-3 (5 / (n + 5)) I,
 * which keeps it positive definite (even for perfectly correlated draws).
 */
class covar_adaptation : public windowed_adaptation {
 public:
  explicit covar_adaptation(Eigen::Index n);

  /**
   * One warm-up iteration: adds q when it is inside a window; when the
   * window closes, replaces covar by the regularised estimate and returns
   * true. A window that closes without a single draw leaves covar as it
   * was and returns false.
   *
   * @throw std::runtime_error when the estimate is not finite
   */
  bool learn_covariance(Eigen::MatrixXd& covar, const Eigen::VectorXd& q);

  const welford_covar_accumulator& estimator() const { return estimator_; }

 protected:
  welford_covar_accumulator estimator_;
};

}  // namespace mcmc
}  // namespace vela

#endif
