#ifndef VELA_MCMC_BASE_STATIC_HMC_HPP
#define VELA_MCMC_BASE_STATIC_HMC_HPP

#include "vela/mcmc/base_hmc.hpp"
#include "vela/mcmc/ps_point.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vela {
namespace mcmc {

/**
 * Hamiltonian Monte Carlo with a fixed integration time T: each transition
 * makes L = max(1, floor(T / nominal step)) leapfrog steps with the current
 * step size and accepts the end with probability min(1, exp(H0 - h))
 * (Neal, MCMC using Hamiltonian dynamics, Handbook of MCMC, 2011, ch. 5).
 */
template <class Model, template <class, class> class Hamiltonian,
          template <class> class Integrator, class BaseRNG>
class base_static_hmc
    : public base_hmc<Model, Hamiltonian, Integrator, BaseRNG> {
  typedef base_hmc<Model, Hamiltonian, Integrator, BaseRNG> hmc;

 public:
  base_static_hmc(const Model& model, BaseRNG& rng)
      : hmc(model, rng),
        T_(1),
        L_(10),
        energy_(0),
        z_init_(static_cast<Eigen::Index>(model.num_unconstrained_params())) {}

  sample transition(sample& init_sample,
                    vela::callbacks::logger& logger) override {
    this->sample_stepsize();

    this->start_at(init_sample, logger);

    const double H0 = this->hamiltonian_.H(this->z_);

    // The start is kept by trading storage with it: the first step reads
    // it and writes the point (L >= 1).
    swap_state(z_init_, this->z_);
    this->integrator_.evolve_from(z_init_, this->z_, this->hamiltonian_,
                                  this->epsilon_, logger);
    for (int i = 1; i < L_; ++i)
      this->integrator_.evolve(this->z_, this->hamiltonian_, this->epsilon_,
                               logger);

    double h = this->hamiltonian_.H(this->z_);
    if (std::isnan(h)) h = std::numeric_limits<double>::infinity();

    const double acceptProb = std::exp(H0 - h);
    if (acceptProb < 1 && this->rand_uniform_() > acceptProb)
      swap_state(this->z_, z_init_);

    const double accept_stat = acceptProb > 1 ? 1 : acceptProb;
    energy_ = this->hamiltonian_.H(this->z_);
    return this->draw_at_point(init_sample, -this->z_.V, accept_stat);
  }

  void get_sampler_param_names(std::vector<std::string>& names) override {
    names.push_back("stepsize__");
    names.push_back("int_time__");
    names.push_back("energy__");
  }

  void get_sampler_params(std::vector<double>& values) override {
    values.push_back(this->epsilon_);
    values.push_back(T_);
    values.push_back(energy_);
  }

  /** Keeps a positive value and recomputes L for it. */
  void set_nominal_stepsize(double e) override {
    if (e > 0) {
      this->nom_epsilon_ = e;
      update_L_();
    }
  }

  /** Sets the step size and the integration time only when both are positive.
   */
  void set_nominal_stepsize_and_T(const double e, const double t) {
    if (e > 0 && t > 0) {
      this->nom_epsilon_ = e;
      T_ = t;
      update_L_();
    }
  }

  double get_T() const { return T_; }
  int get_L() const { return L_; }
  double energy() const { return energy_; }

 protected:
  /**
   * L = floor(T / nominal step), at least 1. A quotient beyond the range of
   * int (or NaN) would make the conversion undefined; it is capped at the
   * largest int instead.
   */
  void update_L_() {
    const double steps = std::trunc(T_ / this->nom_epsilon_);
    if (!(steps < static_cast<double>(std::numeric_limits<int>::max())))
      L_ = std::numeric_limits<int>::max();
    else
      L_ = static_cast<int>(steps);
    if (L_ < 1) L_ = 1;
  }

  double T_;
  int L_;
  double energy_;

 private:
  ps_point z_init_;
};

}  // namespace mcmc
}  // namespace vela

#endif
