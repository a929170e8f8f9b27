#ifndef VELA_MCMC_ADAPT_DENSE_E_NUTS_HPP
#define VELA_MCMC_ADAPT_DENSE_E_NUTS_HPP

#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/stepsize_covar_adapter.hpp"

#include <cmath>

namespace vela {
namespace mcmc {

/**
 * NUTS over the dense metric with warm-up adaptation: while
 * engaged, every transition is followed by a dual-averaging update of the
 * step size and one step of the windowed
 * covariance estimation.
 * At the end of each estimation window the new inverse metric takes effect,
 * a step size is searched for it, and dual averaging restarts around it
 * (mu = log(10 epsilon)).
 * Disengaged, it is exactly its base sampler, with the averaged step size.
 */
template <class Model, class BaseRNG>
class adapt_dense_e_nuts : public dense_e_nuts<Model, BaseRNG>,
                           public stepsize_covar_adapter {
 public:
  adapt_dense_e_nuts(const Model& model, BaseRNG& rng)
      : dense_e_nuts<Model, BaseRNG>(model, rng),
        stepsize_covar_adapter(
            static_cast<Eigen::Index>(model.num_unconstrained_params())) {}

  sample transition(sample& init_sample,
                    vela::callbacks::logger& logger) override {
    sample s = dense_e_nuts<Model, BaseRNG>::transition(init_sample, logger);

    if (this->adapt_flag_) {
      this->stepsize_adaptation_.learn_stepsize(this->nom_epsilon_,
                                                s.accept_stat());
      const bool update = this->covar_adaptation_.learn_covariance(
          this->z_.inv_e_metric_, this->z_.q);
      if (update) {
        this->init_stepsize(logger);
        this->stepsize_adaptation_.set_mu(std::log(10 * this->nom_epsilon_));
        this->stepsize_adaptation_.restart();
      }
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
