#ifndef VELA_SERVICES_SAMPLE_HMC_SETTINGS_HPP
#define VELA_SERVICES_SAMPLE_HMC_SETTINGS_HPP

// The settings of one run of Hamiltonian Monte Carlo, as one record from
// whoever starts the run (the driver, or a named entry point built over its
// parameters) to the chain runner, run_hmc_chains. The engine, the metric
// and adapt pick one of the twelve sampler classes; the rest configures it
// and its chains. A setting the chosen sampler does not use (the tree depth
// of static HMC, the windows of a unit metric) is ignored.
//
// The fields stand in the order of the entry points' parameters, so that an
// entry builds the record as one braced list of them: a NUTS entry stops at
// max_depth or goes on past an empty int_time, a static one gives an empty
// max_depth.

namespace vela {
namespace services {
namespace sample {

/** The integrator's stopping rule: a U-turn, or a fixed integration time. */
enum class hmc_engine { nuts, static_integration };

/** The Euclidean metric of the kinetic energy. */
enum class hmc_metric { unit, diag, dense };

struct hmc_settings {
  hmc_engine engine = hmc_engine::nuts;
  hmc_metric metric = hmc_metric::diag;
  /** Warm-up adapts the step size (dual averaging) and, for the diagonal
      and dense metrics, the metric (windowed variance or covariance). */
  bool adapt = true;

  /** Chain i draws from the stream (random_seed, chain + i), in 32 bits. */
  unsigned int random_seed = 0;
  /** The id of the first chain. */
  unsigned int chain = 1;
  /** Random initial values are uniform on (-init_radius, init_radius). */
  double init_radius = 2;

  int num_warmup = 1000;
  int num_samples = 1000;
  /** Every num_thin-th draw is written. */
  int num_thin = 1;
  /** Whether the warm-up draws are written too. */
  bool save_warmup = false;
  /** A progress line every refresh iterations; 0 writes none. */
  int refresh = 100;

  /** The nominal step size eps, applied when eps > 0. */
  double stepsize = 1;
  /** Each transition's step size is eps (1 + j u), u uniform on (-1, 1),
      for a jitter j applied when 0 < j < 1. */
  double stepsize_jitter = 0;
  /** NUTS: at most 2^max_depth leapfrog steps per transition, applied
      when positive. */
  int max_depth = 10;
  /** Static HMC: each transition integrates for this time, taking
      max(1, int_time / eps) leapfrog steps; applied with eps when both are
      positive. */
  double int_time = 6.283185307179586;

  /** Dual averaging: the target acceptance statistic, applied when
      0 < delta < 1; the log step sizes are shrunk towards
      mu = log(10 stepsize). */
  double delta = 0.8;
  /** Dual averaging: the shrinkage towards mu, applied when positive. */
  double gamma = 0.05;
  /** Dual averaging: iteration t weighs t^-kappa, applied when positive. */
  double kappa = 0.75;
  /** Dual averaging: delays the early iterations by t0, applied when
      positive. */
  double t0 = 10;
  /** The metric's warm-up schedule: init_buffer iterations adapting the
      step size alone, then windows for the metric that double from window
      iterations, then term_buffer iterations of step size alone. */
  unsigned int init_buffer = 75;
  unsigned int term_buffer = 50;
  unsigned int window = 25;
};

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
