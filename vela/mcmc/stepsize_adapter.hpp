#ifndef VELA_MCMC_STEPSIZE_ADAPTER_HPP
#define VELA_MCMC_STEPSIZE_ADAPTER_HPP

#include "vela/mcmc/base_adapter.hpp"
#include "vela/mcmc/stepsize_adaptation.hpp"

namespace vela {
namespace mcmc {

/** The adapter of the unit-metric samplers: the step size only. */
class stepsize_adapter : public base_adapter {
 public:
  stepsize_adapter() {}

  stepsize_adaptation& get_step_adaptation() { return stepsize_adaptation_; }

 protected:
  stepsize_adaptation stepsize_adaptation_;
};

}  // namespace mcmc
}  // namespace vela

#endif
