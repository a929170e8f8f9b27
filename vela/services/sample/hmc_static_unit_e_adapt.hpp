#ifndef VELA_SERVICES_SAMPLE_HMC_STATIC_UNIT_E_ADAPT_HPP
#define VELA_SERVICES_SAMPLE_HMC_STATIC_UNIT_E_ADAPT_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/mcmc/adapt_unit_e_static_hmc.hpp"
#include "vela/services/sample/hmc_chain.hpp"
#include "vela/services/sample/hmc_settings.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>

namespace vela {
namespace services {
namespace sample {

/*
 * Static HMC over a unit metric, adapting the step size during warm-up.
 * Every overload forwards to the generic chain runner; see
 * internal::run_hmc_chain for the statuses. The form that takes a metric
 * writer saves the adapted state there, as the NUTS entry does; the other
 * writes it nowhere.
 */

/**
 * One chain; the adapted step size and the unit inverse metric go to
 * metric_writer as one record after warm-up.
 */
template <class Model>
int hmc_static_unit_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  return internal::run_hmc_chain<
      mcmc::adapt_unit_e_static_hmc<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::static_integration,
                         internal::hmc_metric::unit, true>>(
      model, init, nullptr,
      internal::static_settings(random_seed, chain, init_radius, num_warmup,
                                num_samples, num_thin, save_warmup, refresh,
                                stepsize, stepsize_jitter, int_time)
          .step_adaptation(delta, gamma, kappa, t0),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      metric_writer);
}

/** One chain; no metric output. */
template <class Model>
int hmc_static_unit_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  callbacks::structured_writer no_metric_output;
  return hmc_static_unit_e_adapt(
      model, init, random_seed, chain, init_radius, num_warmup, num_samples,
      num_thin, save_warmup, refresh, stepsize, stepsize_jitter, int_time,
      delta, gamma, kappa, t0, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, no_metric_output);
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
