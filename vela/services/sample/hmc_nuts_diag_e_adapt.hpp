/*
 * Gives callers three overloads of one function that turn a flat list of arguments into a settings
 * object and start adaptive NUTS runs with a diagonal inverse metric. The overload without a
 * metric argument builds unit metrics itself and then calls one of the other two, so a default
 * metric takes the same path as one the caller supplies. Those two each make a single call into
 * the internal runners and return its status unchanged. Nothing is kept between calls: the model,
 * contexts, callbacks and writers stay the caller's and are used through references or pointers
 * while the call lasts.
 */
#ifndef VELA_SERVICES_SAMPLE_HMC_NUTS_DIAG_E_ADAPT_HPP
#define VELA_SERVICES_SAMPLE_HMC_NUTS_DIAG_E_ADAPT_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/services/sample/check_chain_vectors.hpp"
#include "vela/services/sample/hmc_chain.hpp"
#include "vela/services/sample/hmc_chains.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/sample/unit_metric_contexts.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace vela {
namespace services {
namespace sample {

/*
 * The No-U-Turn sampler over a diagonal metric, adapting the step size and
 * the metric during warm-up. Every overload forwards to the generic chain
 * runner; see internal::run_hmc_chain and internal::run_hmc_chains for the
 * statuses.
 */

/** One chain, inverse metric read from init_inv_metric. */
template <class Model>
int hmc_nuts_diag_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, int max_depth, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // The kind's diag and true arguments decide which branches run_hmc_chain compiles: it reads an
  // inverse metric and calls run_adaptive_sampler. They must therefore agree with the sampler
  // class named beside them. The metric goes in as a pointer that run_hmc_chain dereferences
  // without a test for null; the address of a reference parameter meets that. Many neighbouring
  // settings arguments share a type or convert silently, such as delta, gamma, kappa and t0, so a
  // swapped pair would still compile.
  return internal::run_hmc_chain<
      mcmc::adapt_diag_e_nuts<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::nuts, internal::hmc_metric::diag,
                         true>>(
      model, init, &init_inv_metric,
      internal::nuts_settings(random_seed, chain, init_radius, num_warmup,
                              num_samples, num_thin, save_warmup, refresh,
                              stepsize, stepsize_jitter, max_depth)
          .step_adaptation(delta, gamma, kappa, t0)
          .metric_windows(init_buffer, term_buffer, window),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      metric_writer);
}

/**
 * num_chains chains, chain i with id init_chain_id + i, reading its inverse
 * metric from init_inv_metric[i]; one chain runs as the single-chain form.
 */
template <class Model, typename InitContextPtr, typename MetricContextPtr,
          typename InitWriter, typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_diag_e_adapt(Model& model, std::size_t num_chains,
                          const std::vector<InitContextPtr>& init,
                          const std::vector<MetricContextPtr>& init_inv_metric,
                          unsigned int random_seed, unsigned int init_chain_id,
                          double init_radius, int num_warmup, int num_samples,
                          int num_thin, bool save_warmup, int refresh,
                          double stepsize, double stepsize_jitter,
                          int max_depth, double delta, double gamma,
                          double kappa, double t0, unsigned int init_buffer,
                          unsigned int term_buffer, unsigned int window,
                          callbacks::interrupt& interrupt,
                          callbacks::logger& logger,
                          std::vector<InitWriter>& init_writer,
                          std::vector<SampleWriter>& sample_writer,
                          std::vector<DiagnosticWriter>& diagnostic_writer,
                          std::vector<MetricWriter>& metric_writer) {
  // The settings carry a single chain id, the base for the whole call: with init_chain_id 3 and
  // four chains, the ids are 3, 4, 5 and 6. The metric contexts and metric writers are handed over
  // by address, unlike the other vectors.
  return internal::run_hmc_chains<
      mcmc::adapt_diag_e_nuts<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::nuts, internal::hmc_metric::diag,
                         true>,
      true>(
      model, num_chains, init, &init_inv_metric,
      internal::nuts_settings(random_seed, init_chain_id, init_radius,
                              num_warmup, num_samples, num_thin, save_warmup,
                              refresh, stepsize, stepsize_jitter, max_depth)
          .step_adaptation(delta, gamma, kappa, t0)
          .metric_windows(init_buffer, term_buffer, window),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      &metric_writer);
}

/**
 * num_chains chains with the default inverse metric (n ones) for
 * every chain.
 */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_diag_e_adapt(Model& model, std::size_t num_chains,
                          const std::vector<InitContextPtr>& init,
                          unsigned int random_seed, unsigned int init_chain_id,
                          double init_radius, int num_warmup, int num_samples,
                          int num_thin, bool save_warmup, int refresh,
                          double stepsize, double stepsize_jitter,
                          int max_depth, double delta, double gamma,
                          double kappa, double t0, unsigned int init_buffer,
                          unsigned int term_buffer, unsigned int window,
                          callbacks::interrupt& interrupt,
                          callbacks::logger& logger,
                          std::vector<InitWriter>& init_writer,
                          std::vector<SampleWriter>& sample_writer,
                          std::vector<DiagnosticWriter>& diagnostic_writer,
                          std::vector<MetricWriter>& metric_writer) {
  // Must come before the branches below, because the single-chain branch indexes element 0 of each
  // vector, which is undefined behaviour on an empty one.
  internal::check_chain_vectors(num_chains, init.size(), init_writer.size(),
                                sample_writer.size(), diagnostic_writer.size(),
                                metric_writer.size());
  // The unconstrained count is also the size run_hmc_chain passes when it reads the metric, so the
  // default built here has to use the same number.
  const std::size_t num_params = model.num_unconstrained_params();
  // Zero chains do not enter this branch; they go on to the vector call at the end.
  if (num_chains == 1) {
    // A named local, since the call below takes its address further down; it lives until that call
    // has returned its status.
    const io::array_var_context unit_metric
        = internal::unit_metric_context<internal::hmc_metric::diag>(num_params);
    // Picks the single-chain overload, as the second argument is a context and not a count. Only
    // element 0 of each vector is used, even if the vectors are longer, and each writer element
    // must convert to the callback base reference that overload takes.
    return hmc_nuts_diag_e_adapt(
        model, *init[0], unit_metric, random_seed, init_chain_id, init_radius,
        num_warmup, num_samples, num_thin, save_warmup, refresh, stepsize,
        stepsize_jitter, max_depth, delta, gamma, kappa, t0, init_buffer,
        term_buffer, window, interrupt, logger, init_writer[0],
        sample_writer[0], diagnostic_writer[0], metric_writer[0]);
  }
  // The overload called next reads element i for chain i, so there must be an element for each
  // chain: 4 chains over 3 parameters need four, each standing for three ones.
  const auto unit_metrics
      = internal::unit_metric_contexts<internal::hmc_metric::diag>(num_chains,
                                                                   num_params);
  // The vector in fourth place selects the overload that takes metrics, so this does not call
  // itself again.
  return hmc_nuts_diag_e_adapt(
      model, num_chains, init, unit_metrics, random_seed, init_chain_id,
      init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
      stepsize, stepsize_jitter, max_depth, delta, gamma, kappa, t0,
      init_buffer, term_buffer, window, interrupt, logger, init_writer,
      sample_writer, diagnostic_writer, metric_writer);
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
