#ifndef VELA_SERVICES_SAMPLE_HMC_STATIC_DIAG_E_ADAPT_HPP
#define VELA_SERVICES_SAMPLE_HMC_STATIC_DIAG_E_ADAPT_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/mcmc/adapt_diag_e_static_hmc.hpp"
#include "vela/services/sample/hmc_chain.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/sample/unit_metric_contexts.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>

namespace vela {
namespace services {
namespace sample {

/*
 * Static HMC over a diagonal metric, adapting the step size and the metric
 * during warm-up. Every overload forwards to the generic chain runner; see
 * internal::run_hmc_chain for the statuses. The forms that take a metric
 * writer save the adapted state there, as the NUTS entries do; the others
 * write it nowhere.
 */

/**
 * One chain, inverse metric read from init_inv_metric; the adapted step
 * size and inverse metric go to metric_writer as one record after warm-up.
 */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  return internal::run_hmc_chain<
      mcmc::adapt_diag_e_static_hmc<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::static_integration,
                         internal::hmc_metric::diag, true>>(
      model, init, &init_inv_metric,
      internal::static_settings(random_seed, chain, init_radius, num_warmup,
                                num_samples, num_thin, save_warmup, refresh,
                                stepsize, stepsize_jitter, int_time)
          .step_adaptation(delta, gamma, kappa, t0)
          .metric_windows(init_buffer, term_buffer, window),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      metric_writer);
}

/** One chain, inverse metric read from init_inv_metric; no metric output. */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  callbacks::structured_writer no_metric_output;
  return hmc_static_diag_e_adapt(
      model, init, init_inv_metric, random_seed, chain, init_radius,
      num_warmup, num_samples, num_thin, save_warmup, refresh, stepsize,
      stepsize_jitter, int_time, delta, gamma, kappa, t0, init_buffer,
      term_buffer, window, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, no_metric_output);
}

/**
 * One chain with the default inverse metric (n ones); the adapted state
 * goes to metric_writer.
 */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  const io::array_var_context unit_metric
      = internal::unit_metric_context<internal::hmc_metric::diag>(
          model.num_unconstrained_params());
  return hmc_static_diag_e_adapt(
      model, init, unit_metric, random_seed, chain, init_radius, num_warmup,
      num_samples, num_thin, save_warmup, refresh, stepsize, stepsize_jitter,
      int_time, delta, gamma, kappa, t0, init_buffer, term_buffer, window,
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      metric_writer);
}

/** One chain with the default inverse metric (n ones); no metric output. */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  const io::array_var_context unit_metric
      = internal::unit_metric_context<internal::hmc_metric::diag>(
          model.num_unconstrained_params());
  return hmc_static_diag_e_adapt(
      model, init, unit_metric, random_seed, chain, init_radius, num_warmup,
      num_samples, num_thin, save_warmup, refresh, stepsize, stepsize_jitter,
      int_time, delta, gamma, kappa, t0, init_buffer, term_buffer, window,
      interrupt, logger, init_writer, sample_writer, diagnostic_writer);
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
