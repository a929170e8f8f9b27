#ifndef VELA_MCMC_STEPSIZE_VAR_ADAPTER_HPP
#define VELA_MCMC_STEPSIZE_VAR_ADAPTER_HPP

#include "vela/mcmc/base_adapter.hpp"
#include "vela/mcmc/var_adaptation.hpp"
#include "vela/mcmc/stepsize_adaptation.hpp"

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/** The adapter of the diagonal-metric samplers: the step size and the metric.
 */
class stepsize_var_adapter : public base_adapter {
 public:
  explicit stepsize_var_adapter(Eigen::Index n) : var_adaptation_(n) {}

  stepsize_adaptation& get_step_adaptation() { return stepsize_adaptation_; }
  var_adaptation& get_metric_adaptation() { return var_adaptation_; }

 protected:
  stepsize_adaptation stepsize_adaptation_;
  var_adaptation var_adaptation_;
};

}  // namespace mcmc
}  // namespace vela

#endif
