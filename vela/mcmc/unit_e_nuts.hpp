#ifndef VELA_MCMC_UNIT_E_NUTS_HPP
#define VELA_MCMC_UNIT_E_NUTS_HPP

#include "vela/mcmc/base_nuts.hpp"
#include "vela/mcmc/unit_e_metric.hpp"
#include "vela/mcmc/expl_leapfrog.hpp"

namespace vela {
namespace mcmc {

/** NUTS over the unit Euclidean metric (identity inverse metric). */
template <class Model, class BaseRNG>
class unit_e_nuts
    : public base_nuts<Model, unit_e_metric, expl_leapfrog, BaseRNG> {
 public:
  unit_e_nuts(const Model& model, BaseRNG& rng)
      : base_nuts<Model, unit_e_metric, expl_leapfrog, BaseRNG>(model, rng) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
