#ifndef VELA_MCMC_ADAPT_DIAG_E_STATIC_HMC_HPP
#define VELA_MCMC_ADAPT_DIAG_E_STATIC_HMC_HPP

#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/mcmc/stepsize_var_adapter.hpp"
#include "vela/mcmc/windowed_metric_adaptive.hpp"

namespace vela {
namespace mcmc {

/**
 * Static HMC over the diagonal metric with warm-up adaptation of the step size
 * and, window by window, of the metric by variance estimation.
 * L follows every change of the step size, so that the integration time
 * stays as configured.
 * Disengaged, it is exactly its base sampler, with the averaged step size.
 */
template <class Model, class BaseRNG>
class adapt_diag_e_static_hmc
    : public windowed_metric_adaptive<diag_e_static_hmc<Model, BaseRNG>,
                                      stepsize_var_adapter, true> {
 public:
  adapt_diag_e_static_hmc(const Model& model, BaseRNG& rng)
      : windowed_metric_adaptive<diag_e_static_hmc<Model, BaseRNG>,
                                 stepsize_var_adapter, true>(model, rng) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
