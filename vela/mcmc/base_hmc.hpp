#ifndef VELA_MCMC_BASE_HMC_HPP
#define VELA_MCMC_BASE_HMC_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/mcmc/base_mcmc.hpp"
#include "vela/mcmc/dense_e_point.hpp"
#include "vela/mcmc/diag_e_point.hpp"
#include "vela/mcmc/ps_point.hpp"
#include "vela/mcmc/unit_e_point.hpp"

#include <boost/random/uniform_01.hpp>
#include <boost/random/variate_generator.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace mcmc {

namespace internal {
// The name of a metric in the adapted-metric record, and its inverse
// metric written under "inv_metric".
inline std::string metric_type(const unit_e_point&) { return "unit_e"; }
inline std::string metric_type(const diag_e_point&) { return "diag_e"; }
inline std::string metric_type(const dense_e_point&) { return "dense_e"; }
inline void write_inv_metric(vela::callbacks::structured_writer& w,
                             const unit_e_point& z) {
  w.write("inv_metric", z.inv_e_metric_);
}
inline void write_inv_metric(vela::callbacks::structured_writer& w,
                             const diag_e_point& z) {
  w.write("inv_metric", z.inv_e_metric_);
}
inline void write_inv_metric(vela::callbacks::structured_writer& w,
                             const dense_e_point& z) {
  w.write("inv_metric", z.inv_e_metric_);
}
}  // namespace internal

/**
 * The common base of the Hamiltonian samplers: the phase-space point, the
 * metric and the integrator, the chain's generator with a uniform [0, 1)
 * source over it, and the step size (nominal, current and its jitter). It
 * draws the jittered step size of a transition, searches a first step size,
 * and writes the tuned state; the transitions are the derived families'.
 */
template <class Model, template <class, class> class Hamiltonian,
          template <class> class Integrator, class BaseRNG>
class base_hmc : public base_mcmc {
 public:
  typedef Hamiltonian<Model, BaseRNG> hamiltonian_type;
  typedef typename hamiltonian_type::PointType point_type;

  base_hmc(const Model& model, BaseRNG& rng)
      : base_mcmc(),
        z_(static_cast<Eigen::Index>(model.num_unconstrained_params())),
        integrator_(),
        hamiltonian_(model),
        rand_int_(rng),
        rand_uniform_(rand_int_, boost::uniform_01<>()),
        nom_epsilon_(0.1),
        epsilon_(0.1),
        epsilon_jitter_(0.0) {
    z_.V = 0;
  }

  /** Keeps the value only when it is positive. */
  virtual void set_nominal_stepsize(double e) {
    if (e > 0) nom_epsilon_ = e;
  }

  /** Keeps the value only when 0 < j < 1. */
  virtual void set_stepsize_jitter(double j) {
    if (j > 0 && j < 1) epsilon_jitter_ = j;
  }

  double get_nominal_stepsize() const { return nom_epsilon_; }
  double get_current_stepsize() const { return epsilon_; }
  double get_stepsize_jitter() const { return epsilon_jitter_; }
  /**
   * The point. Access through this reference may change it, so the
   * potential kept from the last transition (see start_at) is no longer
   * trusted.
   */
  point_type& z() {
    potential_known_ = false;
    return z_;
  }
  const point_type& z() const { return z_; }

  /**
   * The step size of this transition: nominal * (1 + jitter (2u - 1)) with
   * u uniform on [0, 1), which spreads it uniformly over
   * nominal * [1 - jitter, 1 + jitter); no draw without jitter.
   */
  void sample_stepsize() {
    epsilon_ = nom_epsilon_;
    if (epsilon_jitter_)
      epsilon_ *= 1.0 + epsilon_jitter_ * (2.0 * rand_uniform_() - 1.0);
  }

  /**
   * Doubles or halves the nominal step size from its current value until
   * one leapfrog step from the current position, with a fresh momentum,
   * changes the energy by about log 0.8 (Hoffman and Gelman, JMLR 15, 2014,
   * Algorithm 4): the first trial fixes the direction, the search stops at
   * the first trial on the other side. The point is restored afterwards.
   *
   * @throw std::runtime_error when the step size doubles past 1e7 or
   *   halves to 0
   */
  void init_stepsize(vela::callbacks::logger& logger) {
    ps_point z_init(z_);
    if (z_.q.size() == 0) {
      nom_epsilon_ = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    // Nothing to search from; the caller reports a bad value elsewhere.
    if (nom_epsilon_ == 0 || nom_epsilon_ > 1e7 || std::isnan(nom_epsilon_))
      return;
    // log 0.8: the energy change at which a step counts as about right.
    const double log_0_8 = -0.2231435513142097;
    double delta_H = trial_energy_change(logger);
    const double direction = delta_H > log_0_8 ? 1 : -1;
    while (1) {
      z_.ps_point::operator=(z_init);
      delta_H = trial_energy_change(logger);
      if ((direction == 1) && !(delta_H > log_0_8))
        break;
      else if ((direction == -1) && !(delta_H < log_0_8))
        break;
      else
        nom_epsilon_ = direction == 1 ? 2 * nom_epsilon_ : 0.5 * nom_epsilon_;
      if (nom_epsilon_ > 1e7)
        throw std::runtime_error(
            "Posterior is improper. Please check your model.");
      if (nom_epsilon_ == 0)
        throw std::runtime_error(
            "No acceptably small step size could be found. Perhaps the "
            "posterior is not continuous?");
    }
    z_.ps_point::operator=(z_init);
  }

  /** "Step size = " and the nominal step size. */
  void write_sampler_stepsize(vela::callbacks::writer& writer) {
    std::stringstream ss;
    ss << "Step size = " << nom_epsilon_;
    writer(ss.str());
  }

  void write_sampler_state(vela::callbacks::writer& writer) override {
    write_sampler_stepsize(writer);
    z_.write_metric(writer);
  }

  /** One record: "stepsize", "metric_type", "inv_metric". */
  void write_sampler_state_struct(vela::callbacks::structured_writer& w) {
    w.begin_record();
    w.write("stepsize", nom_epsilon_);
    w.write("metric_type", internal::metric_type(z_));
    internal::write_inv_metric(w, z_);
    w.end_record();
  }

  void get_sampler_diagnostic_names(std::vector<std::string>& model_names,
                                    std::vector<std::string>& names) override {
    z_.get_param_names(model_names, names);
  }

  void get_sampler_diagnostics(std::vector<double>& values) override {
    z_.get_params(values);
  }

 protected:
  /**
   * The draw at the point's position, written into the storage of the
   * draw the transition started from, which is left empty: the run loop
   * replaces that draw with this one, so the chain's one vector travels
   * round instead of a new one being allocated per draw. Called once
   * nothing that can throw is left, so that a failed transition leaves the
   * caller's draw as it was.
   */
  sample draw_at_point(sample& init_sample, double log_prob,
                       double accept_stat) {
    Eigen::VectorXd q = init_sample.release_cont_params();
    q = z_.q;
    keep_potential();
    return sample(std::move(q), log_prob, accept_stat);
  }

  /**
   * The start of a transition: the point's position set to the draw's, a
   * fresh momentum, and the potential and gradient at the position. A chain
   * hands each transition the draw that the previous one returned, which
   * is where the point was left, with the potential and gradient computed
   * when the trajectory reached it. When the position is bit for bit the
   * point's and nothing has touched the point since, those values are kept
   * instead of evaluating the model again at the same position: the model
   * is a pure function of the position, so they are exactly what a new
   * evaluation would give. The generator is drawn as before.
   */
  void start_at(const sample& s, vela::callbacks::logger& logger) {
    const Eigen::VectorXd& q = s.cont_params();
    const bool known
        = potential_known_ && q.size() == z_.q.size()
          && (q.size() == 0
              || std::memcmp(q.data(), z_.q.data(),
                             sizeof(double) * static_cast<std::size_t>(q.size()))
                     == 0);
    potential_known_ = false;
    if (!known) z_.q = q;
    hamiltonian_.sample_p(z_, rand_int_);
    if (!known) hamiltonian_.update_potential_gradient(z_, logger);
  }

  /**
   * Marks the point's potential and gradient as those of its position, for
   * the next start_at, when they come from a successful evaluation there:
   * a finite potential (a refused position has V = +inf and the gradient
   * of an earlier position).
   */
  void keep_potential() { potential_known_ = std::isfinite(z_.V); }

  /**
   * One trial of the step-size search: fresh momentum, fresh potential and
   * gradient, one leapfrog step; H0 - h with a NaN h taken as +inf.
   */
  double trial_energy_change(vela::callbacks::logger& logger) {
    hamiltonian_.sample_p(z_, rand_int_);
    hamiltonian_.update_potential_gradient(z_, logger);
    const double H0 = hamiltonian_.H(z_);
    integrator_.evolve(z_, hamiltonian_, nom_epsilon_, logger);
    double h = hamiltonian_.H(z_);
    if (std::isnan(h)) h = std::numeric_limits<double>::infinity();
    return H0 - h;
  }

  point_type z_;
  Integrator<hamiltonian_type> integrator_;
  hamiltonian_type hamiltonian_;
  BaseRNG& rand_int_;
  // Each value is the engine's next 61-bit output times 2^-61, drawn again
  // while the product is not below 1.
  boost::variate_generator<BaseRNG&, boost::uniform_01<> > rand_uniform_;
  double nom_epsilon_;
  double epsilon_;
  double epsilon_jitter_;

 private:
  // Whether the point's V and g are the model's at its q, as the last
  // transition left them (see start_at).
  bool potential_known_{false};
};

}  // namespace mcmc
}  // namespace vela

#endif
