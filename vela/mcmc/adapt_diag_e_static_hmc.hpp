#ifndef VELA_MCMC_ADAPT_DIAG_E_STATIC_HMC_HPP
#define VELA_MCMC_ADAPT_DIAG_E_STATIC_HMC_HPP

#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/mcmc/stepsize_var_adapter.hpp"

#include <cmath>

namespace vela {
namespace mcmc {

/**
 * Static HMC over the diagonal metric with warm-up adaptation: while
 * engaged, every transition is followed by a dual-averaging update of the
 * step size and one step of the windowed
 * variance estimation.
 * At the end of each estimation window the new inverse metric takes effect,
 * a step size is searched for it, and dual averaging restarts around it
 * (mu = log(10 epsilon)).
 * L follows every change of the step size, so that the integration time
 * stays as configured.
 * Disengaged, it is exactly its base sampler, with the averaged step size.
 */
template <class Model, class BaseRNG>
class adapt_diag_e_static_hmc : public diag_e_static_hmc<Model, BaseRNG>,
                                public stepsize_var_adapter {
 public:
  adapt_diag_e_static_hmc(const Model& model, BaseRNG& rng)
      : diag_e_static_hmc<Model, BaseRNG>(model, rng),
        stepsize_var_adapter(
            static_cast<Eigen::Index>(model.num_unconstrained_params())) {}

  sample transition(sample& init_sample,
                    vela::callbacks::logger& logger) override {
    sample s
        = diag_e_static_hmc<Model, BaseRNG>::transition(init_sample, logger);

    if (this->adapt_flag_) {
      this->stepsize_adaptation_.learn_stepsize(this->nom_epsilon_,
                                                s.accept_stat());
      this->update_L_();
      const bool update = this->var_adaptation_.learn_variance(
          this->z_.inv_e_metric_, this->z_.q);
      if (update) {
        this->init_stepsize(logger);
        this->update_L_();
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
    this->update_L_();
  }
};

}  // namespace mcmc
}  // namespace vela

#endif
