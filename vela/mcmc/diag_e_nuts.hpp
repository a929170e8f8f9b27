/*
 * Joins base_nuts to the diagonal metric and the explicit leapfrog; the class holds no state
 * itself, and its constructor just passes the model and the generator on.
 */
#ifndef VELA_MCMC_DIAG_E_NUTS_HPP
#define VELA_MCMC_DIAG_E_NUTS_HPP

#include "vela/mcmc/base_nuts.hpp"
#include "vela/mcmc/diag_e_metric.hpp"
#include "vela/mcmc/expl_leapfrog.hpp"

namespace vela {
namespace mcmc {

/** NUTS over the diagonal Euclidean metric. */
template <class Model, class BaseRNG>
class diag_e_nuts
    : public base_nuts<Model, diag_e_metric, expl_leapfrog, BaseRNG> {
 public:
  diag_e_nuts(const Model& model, BaseRNG& rng)
      : base_nuts<Model, diag_e_metric, expl_leapfrog, BaseRNG>(model, rng) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
