/*
 * Runs one chain of fixed-integration-time HMC with a diagonal metric and no adaptation. The
 * overload without a metric builds a unit one sized to the model and calls the overload that takes
 * one, which packs the scalar arguments into one settings object and hands it to the runner with
 * the sampler type and the callbacks. The runner's status comes back unchanged through both.
 */
#ifndef VELA_SERVICES_SAMPLE_HMC_STATIC_DIAG_E_HPP
#define VELA_SERVICES_SAMPLE_HMC_STATIC_DIAG_E_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/services/sample/hmc_chain.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/sample/unit_metric_contexts.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>

namespace vela {
namespace services {
namespace sample {

/*
 * Static HMC over a diagonal metric, without adaptation. Every overload
 * forwards to the generic chain runner; see internal::run_hmc_chain for the
 * statuses.
 */

/** One chain, inverse metric read from init_inv_metric. */
template <class Model>
int hmc_static_diag_e(Model& model, const io::var_context& init,
                      const io::var_context& init_inv_metric,
                      unsigned int random_seed, unsigned int chain,
                      double init_radius, int num_warmup, int num_samples,
                      int num_thin, bool save_warmup, int refresh,
                      double stepsize, double stepsize_jitter, double int_time,
                      callbacks::interrupt& interrupt,
                      callbacks::logger& logger, callbacks::writer& init_writer,
                      callbacks::writer& sample_writer,
                      callbacks::writer& diagnostic_writer) {
  // The runner's last argument is a metric writer; this signature takes none from the caller, so a
  // default-constructed local fills the slot for the length of the call.
  callbacks::structured_writer no_metric_output;
  // The sampler class and the hmc_kind tags are spelled out separately and must agree: static
  // engine, diagonal metric, false for no adaptation. The settings are passed by position, so
  // swapping neighbours of one type, such as stepsize and stepsize_jitter, would still compile.
  return internal::run_hmc_chain<
      mcmc::diag_e_static_hmc<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::static_integration,
                         internal::hmc_metric::diag, false>>(
      model, init, &init_inv_metric,
      internal::static_settings(random_seed, chain, init_radius, num_warmup,
                                num_samples, num_thin, save_warmup, refresh,
                                stepsize, stepsize_jitter, int_time),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      no_metric_output);
}

/** One chain with the default inverse metric (n ones). */
template <class Model>
int hmc_static_diag_e(Model& model, const io::var_context& init,
                      unsigned int random_seed, unsigned int chain,
                      double init_radius, int num_warmup, int num_samples,
                      int num_thin, bool save_warmup, int refresh,
                      double stepsize, double stepsize_jitter, double int_time,
                      callbacks::interrupt& interrupt,
                      callbacks::logger& logger, callbacks::writer& init_writer,
                      callbacks::writer& sample_writer,
                      callbacks::writer& diagnostic_writer) {
  // The size counts unconstrained parameters, the space the sampler moves in: 3 of them give the
  // diagonal 1, 1, 1.
  const io::array_var_context unit_metric
      = internal::unit_metric_context<internal::hmc_metric::diag>(
          model.num_unconstrained_params());
  // The extra metric argument selects the overload above, so this is no recursion; unit_metric
  // lives until that call returns.
  return hmc_static_diag_e(model, init, unit_metric, random_seed, chain,
                           init_radius, num_warmup, num_samples, num_thin,
                           save_warmup, refresh, stepsize, stepsize_jitter,
                           int_time, interrupt, logger, init_writer,
                           sample_writer, diagnostic_writer);
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
