/*
 * Joins base_nuts to the dense metric and the explicit leapfrog, adding no state or behaviour of
 * its own: the constructor only forwards the model and the generator.
 */
#ifndef VELA_MCMC_DENSE_E_NUTS_HPP
#define VELA_MCMC_DENSE_E_NUTS_HPP

#include "vela/mcmc/base_nuts.hpp"
#include "vela/mcmc/dense_e_metric.hpp"
#include "vela/mcmc/expl_leapfrog.hpp"

namespace vela {
namespace mcmc {

/** NUTS over the dense Euclidean metric. */
template <class Model, class BaseRNG>
class dense_e_nuts
    : public base_nuts<Model, dense_e_metric, expl_leapfrog, BaseRNG> {
 public:
  dense_e_nuts(const Model& model, BaseRNG& rng)
      : base_nuts<Model, dense_e_metric, expl_leapfrog, BaseRNG>(model, rng) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
