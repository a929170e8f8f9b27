#ifndef VELA_MCMC_VAR_ADAPTATION_HPP
#define VELA_MCMC_VAR_ADAPTATION_HPP

#include "vela/mcmc/welford_var_accumulator.hpp"
#include "vela/mcmc/windowed_adaptation.hpp"

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/**
 * Estimation of the diagonal inverse metric: the per-coordinate variance of
 * each window's draws, shrunk towards 1e-3 as
 *   (n / (n + 5)) var + 1e-3 (5 / (n + 5)),
 * which keeps it positive and damps short windows.
 */
class var_adaptation : public windowed_adaptation {
 public:
  explicit var_adaptation(Eigen::Index n);

  /**
   * One warm-up iteration: adds q when it is inside a window; when the
   * window closes, replaces var by the regularised estimate and returns
   * true. A window that closes without a single draw leaves var as it was
   * and returns false.
   *
   * @throw std::runtime_error when the estimate is not finite
   */
  bool learn_variance(Eigen::VectorXd& var, const Eigen::VectorXd& q);

  const welford_var_accumulator& estimator() const { return estimator_; }

 protected:
  welford_var_accumulator estimator_;
};

}  // namespace mcmc
}  // namespace vela

#endif
