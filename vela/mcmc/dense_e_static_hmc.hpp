/*
 * Selects the dense metric and the explicit leapfrog for base_static_hmc, which runs the
 * transitions.
 */
#ifndef VELA_MCMC_DENSE_E_STATIC_HMC_HPP
#define VELA_MCMC_DENSE_E_STATIC_HMC_HPP

#include "vela/mcmc/base_static_hmc.hpp"
#include "vela/mcmc/dense_e_metric.hpp"
#include "vela/mcmc/expl_leapfrog.hpp"

namespace vela {
namespace mcmc {

/** Static HMC over the dense Euclidean metric. */
template <class Model, class BaseRNG>
class dense_e_static_hmc
    : public base_static_hmc<Model, dense_e_metric, expl_leapfrog, BaseRNG> {
 public:
  // The base starts with T = 1 and L = 10; L follows T only once a positive nominal step is set,
  // for example 0.3 gives L = 3.
  dense_e_static_hmc(const Model& model, BaseRNG& rng)
      : base_static_hmc<Model, dense_e_metric, expl_leapfrog, BaseRNG>(model,
                                                                       rng) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
