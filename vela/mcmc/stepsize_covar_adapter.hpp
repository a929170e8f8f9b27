#ifndef VELA_MCMC_STEPSIZE_COVAR_ADAPTER_HPP
#define VELA_MCMC_STEPSIZE_COVAR_ADAPTER_HPP

#include "vela/mcmc/base_adapter.hpp"
#include "vela/mcmc/covar_adaptation.hpp"
#include "vela/mcmc/stepsize_adaptation.hpp"

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/** The adapter of the dense-metric samplers: the step size and the metric. */
class stepsize_covar_adapter : public base_adapter {
 public:
  explicit stepsize_covar_adapter(Eigen::Index n) : covar_adaptation_(n) {}

  stepsize_adaptation& get_step_adaptation() { return stepsize_adaptation_; }
  covar_adaptation& get_metric_adaptation() { return covar_adaptation_; }

 protected:
  stepsize_adaptation stepsize_adaptation_;
  covar_adaptation covar_adaptation_;
};

}  // namespace mcmc
}  // namespace vela

#endif
