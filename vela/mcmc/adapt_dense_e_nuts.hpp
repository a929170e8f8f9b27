#ifndef VELA_MCMC_ADAPT_DENSE_E_NUTS_HPP
#define VELA_MCMC_ADAPT_DENSE_E_NUTS_HPP

#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/stepsize_covar_adapter.hpp"
#include "vela/mcmc/windowed_metric_adaptive.hpp"

namespace vela {
namespace mcmc {

/**
 * NUTS over the dense metric with warm-up adaptation of the step size
 * and, window by window, of the metric by covariance estimation.
 * Disengaged, it is exactly its base sampler, with the averaged step size.
 */
template <class Model, class BaseRNG>
class adapt_dense_e_nuts
    : public windowed_metric_adaptive<dense_e_nuts<Model, BaseRNG>,
                                      stepsize_covar_adapter, false> {
 public:
  adapt_dense_e_nuts(const Model& model, BaseRNG& rng)
      : windowed_metric_adaptive<dense_e_nuts<Model, BaseRNG>,
                                 stepsize_covar_adapter, false>(model, rng) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
