#ifndef VELA_MCMC_ADAPT_UNIT_E_NUTS_HPP
#define VELA_MCMC_ADAPT_UNIT_E_NUTS_HPP

#include "vela/mcmc/unit_e_nuts.hpp"
#include "vela/mcmc/stepsize_adapter.hpp"

#include <cmath>

namespace vela {
namespace mcmc {

/**
 * NUTS over the unit metric with warm-up adaptation: while
 * engaged, every transition is followed by a dual-averaging update of the
 * step size.
 * Disengaged, it is exactly its base sampler, with the averaged step size.
 */
template <class Model, class BaseRNG>
class adapt_unit_e_nuts : public unit_e_nuts<Model, BaseRNG>,
                          public stepsize_adapter {
 public:
  adapt_unit_e_nuts(const Model& model, BaseRNG& rng)
      : unit_e_nuts<Model, BaseRNG>(model, rng) {}

  sample transition(sample& init_sample,
                    vela::callbacks::logger& logger) override {
    sample s = unit_e_nuts<Model, BaseRNG>::transition(init_sample, logger);

    if (this->adapt_flag_) {
      this->stepsize_adaptation_.learn_stepsize(this->nom_epsilon_,
                                                s.accept_stat());
    }
    return s;
  }

  /** Ends adaptation at the averaged step size exp(xbar). */
  void disengage_adaptation() override {
    base_adapter::disengage_adaptation();
    this->nom_epsilon_
        = this->stepsize_adaptation_.complete_adaptation(this->nom_epsilon_);
  }
};

}  // namespace mcmc
}  // namespace vela

#endif
