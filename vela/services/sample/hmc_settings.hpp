#ifndef VELA_SERVICES_SAMPLE_HMC_SETTINGS_HPP
#define VELA_SERVICES_SAMPLE_HMC_SETTINGS_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/util/read_inv_metric.hpp"
#include "vela/services/util/validate_inv_metric.hpp"

#include <cmath>
#include <cstddef>

namespace vela {
namespace services {
namespace sample {
namespace internal {

/** The integrator's stopping rule: a U-turn or a fixed integration time. */
enum class hmc_engine { nuts, static_integration };

/** The Euclidean metric of the kinetic energy. */
enum class hmc_metric { unit, diag, dense };

/**
 * What distinguishes the forty-odd sampling entry points from one another:
 * the engine, the metric and whether warm-up adapts. The diagonal and
 * dense adaptive samplers also adapt the metric in windows.
 */
template <hmc_engine Engine, hmc_metric Metric, bool Adapt>
struct hmc_kind {
  static constexpr hmc_engine engine = Engine;
  static constexpr hmc_metric metric = Metric;
  static constexpr bool adapt = Adapt;
  static constexpr bool adapt_metric = Adapt && Metric != hmc_metric::unit;
};

/**
 * The settings of one sampling call, in the entry points' parameter order.
 * A setting that a kind does not use (the tree depth of static HMC, the
 * windows of a unit metric) is ignored.
 */
struct hmc_settings {
  unsigned int random_seed = 0;
  /** The chain id; for several chains the id of the first. */
  unsigned int chain = 1;
  double init_radius = 2;
  int num_warmup = 0;
  int num_samples = 0;
  int num_thin = 1;
  bool save_warmup = false;
  int refresh = 0;
  double stepsize = 1;
  double stepsize_jitter = 0;
  int max_depth = 10;
  double int_time = 1;
  double delta = 0.8;
  double gamma = 0.05;
  double kappa = 0.75;
  double t0 = 10;
  unsigned int init_buffer = 75;
  unsigned int term_buffer = 50;
  unsigned int window = 25;

  /** The dual-averaging parameters of the adaptive kinds. */
  hmc_settings& step_adaptation(double delta_, double gamma_, double kappa_,
                                double t0_) {
    delta = delta_;
    gamma = gamma_;
    kappa = kappa_;
    t0 = t0_;
    return *this;
  }
  /** The window schedule of the adaptive diagonal and dense kinds. */
  hmc_settings& metric_windows(unsigned int init_buffer_,
                               unsigned int term_buffer_,
                               unsigned int window_) {
    init_buffer = init_buffer_;
    term_buffer = term_buffer_;
    window = window_;
    return *this;
  }
};

/** The settings every kind has, with the engine's own left at defaults. */
inline hmc_settings run_settings(unsigned int random_seed, unsigned int chain,
                                 double init_radius, int num_warmup,
                                 int num_samples, int num_thin,
                                 bool save_warmup, int refresh,
                                 double stepsize, double stepsize_jitter) {
  hmc_settings s;
  s.random_seed = random_seed;
  s.chain = chain;
  s.init_radius = init_radius;
  s.num_warmup = num_warmup;
  s.num_samples = num_samples;
  s.num_thin = num_thin;
  s.save_warmup = save_warmup;
  s.refresh = refresh;
  s.stepsize = stepsize;
  s.stepsize_jitter = stepsize_jitter;
  return s;
}

inline hmc_settings nuts_settings(unsigned int random_seed,
                                  unsigned int chain, double init_radius,
                                  int num_warmup, int num_samples,
                                  int num_thin, bool save_warmup, int refresh,
                                  double stepsize, double stepsize_jitter,
                                  int max_depth) {
  hmc_settings s
      = run_settings(random_seed, chain, init_radius, num_warmup, num_samples,
                     num_thin, save_warmup, refresh, stepsize,
                     stepsize_jitter);
  s.max_depth = max_depth;
  return s;
}

inline hmc_settings static_settings(unsigned int random_seed,
                                    unsigned int chain, double init_radius,
                                    int num_warmup, int num_samples,
                                    int num_thin, bool save_warmup,
                                    int refresh, double stepsize,
                                    double stepsize_jitter, double int_time) {
  hmc_settings s
      = run_settings(random_seed, chain, init_radius, num_warmup, num_samples,
                     num_thin, save_warmup, refresh, stepsize,
                     stepsize_jitter);
  s.int_time = int_time;
  return s;
}

/**
 * The inverse metric of one chain from its context, read and validated;
 * throws std::domain_error "Initialization failure" after logging why.
 */
template <hmc_metric Metric>
auto read_inv_metric(const io::var_context& context, std::size_t num_params,
                     callbacks::logger& logger) {
  static_assert(Metric != hmc_metric::unit, "a unit metric is not read");
  if constexpr (Metric == hmc_metric::diag) {
    auto inv_metric = util::read_diag_inv_metric(context, num_params, logger);
    util::validate_diag_inv_metric(inv_metric, logger);
    return inv_metric;
  } else {
    auto inv_metric = util::read_dense_inv_metric(context, num_params, logger);
    util::validate_dense_inv_metric(inv_metric, logger);
    return inv_metric;
  }
}

/**
 * Applies the settings to a freshly built sampler, in this order: step size
 * (with the integration time for static HMC), jitter, tree depth, then the
 * dual-averaging parameters and the window schedule. A value outside its
 * range leaves the sampler's default in place.
 */
template <class Kind, class Sampler>
void configure_sampler(Sampler& sampler, const hmc_settings& s,
                       callbacks::logger& logger) {
  if constexpr (Kind::engine == hmc_engine::nuts) {
    if (s.stepsize > 0)
      sampler.set_nominal_stepsize(s.stepsize);
  } else {
    if (s.stepsize > 0 && s.int_time > 0)
      sampler.set_nominal_stepsize_and_T(s.stepsize, s.int_time);
  }
  if (s.stepsize_jitter > 0 && s.stepsize_jitter < 1)
    sampler.set_stepsize_jitter(s.stepsize_jitter);
  if constexpr (Kind::engine == hmc_engine::nuts) {
    if (s.max_depth > 0)
      sampler.set_max_depth(s.max_depth);
  }
  if constexpr (Kind::adapt) {
    // Dual averaging shrinks log step sizes towards mu = log(10 eps0), a
    // step size ten times the first, which favours larger steps early on.
    // For a step size the sampler refused (not positive), eps0 is the one it
    // kept, so mu stays finite.
    const double eps0
        = s.stepsize > 0 ? s.stepsize : sampler.get_nominal_stepsize();
    auto& step_adaptation = sampler.get_step_adaptation();
    step_adaptation.set_mu(std::log(10 * eps0));
    step_adaptation.set_delta(s.delta);
    step_adaptation.set_gamma(s.gamma);
    step_adaptation.set_kappa(s.kappa);
    step_adaptation.set_t0(s.t0);
  }
  if constexpr (Kind::adapt_metric) {
    sampler.get_metric_adaptation().set_window_params(
        s.num_warmup, s.init_buffer, s.term_buffer, s.window, logger);
  }
}

}  // namespace internal
}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
