#ifndef VELA_MCMC_WINDOWED_METRIC_ADAPTIVE_HPP
#define VELA_MCMC_WINDOWED_METRIC_ADAPTIVE_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/mcmc/base_adapter.hpp"
#include "vela/mcmc/covar_adaptation.hpp"
#include "vela/mcmc/sample.hpp"
#include "vela/mcmc/var_adaptation.hpp"

#include <Eigen/Dense>

#include <cmath>

namespace vela {
namespace mcmc {

/**
 * The warm-up shared by the samplers that adapt their metric (diagonal or
 * dense) as well as their step size: while engaged, every transition of
 * Sampler is followed by a dual-averaging update of the step size and one
 * step of Adapter's windowed metric estimation. At the end of each
 * estimation window the new inverse metric takes effect, a step size is
 * searched for it, and dual averaging restarts around it
 * (mu = log(10 epsilon)). Disengaged, it is exactly Sampler, with the
 * averaged step size.
 *
 * With FixedIntegrationTime (static HMC), the number of leapfrog steps L
 * follows every change of the step size, so that the integration time stays
 * as configured.
 */
template <class Sampler, class Adapter, bool FixedIntegrationTime>
class windowed_metric_adaptive : public Sampler, public Adapter {
 public:
  template <class Model, class BaseRNG>
  windowed_metric_adaptive(const Model& model, BaseRNG& rng)
      : Sampler(model, rng),
        Adapter(static_cast<Eigen::Index>(model.num_unconstrained_params())) {}

  sample transition(sample& init_sample,
                    vela::callbacks::logger& logger) override {
    sample s = Sampler::transition(init_sample, logger);

    if (this->adapt_flag_) {
      this->stepsize_adaptation_.learn_stepsize(this->nom_epsilon_,
                                                s.accept_stat());
      follow_stepsize();
      const bool update = learn_metric(this->get_metric_adaptation(),
                                       this->z_.inv_e_metric_, this->z_.q);
      if (update) {
        this->init_stepsize(logger);
        follow_stepsize();
        this->stepsize_adaptation_.set_mu(std::log(10 * this->nom_epsilon_));
        this->stepsize_adaptation_.restart();
      }
    }
    return s;
  }

  /** Ends adaptation at the averaged step size exp(xbar). */
  void disengage_adaptation() override {
    this->base_adapter::disengage_adaptation();
    this->nom_epsilon_
        = this->stepsize_adaptation_.complete_adaptation(this->nom_epsilon_);
    follow_stepsize();
  }

 private:
  void follow_stepsize() {
    if constexpr (FixedIntegrationTime)
      this->update_L_();
  }

  static bool learn_metric(var_adaptation& adaptation, Eigen::VectorXd& var,
                           const Eigen::VectorXd& q) {
    return adaptation.learn_variance(var, q);
  }
  static bool learn_metric(covar_adaptation& adaptation,
                           Eigen::MatrixXd& covar, const Eigen::VectorXd& q) {
    return adaptation.learn_covariance(covar, q);
  }
};

}  // namespace mcmc
}  // namespace vela

#endif
