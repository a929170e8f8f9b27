/*
 * Starts step-size-adapting NUTS over the unit metric with the sampler fixed at compile time:
 * template arguments name the sampler class, its mixmax generator and its kind, while the run's
 * numbers travel in a settings record. The second parameter picks the overload, a var_context for
 * one chain or a count for several. Data goes one way, from the arguments through nuts_settings
 * and step_adaptation to the runner, and the runner's int comes back unchanged.
 */
#ifndef VELA_SERVICES_SAMPLE_HMC_NUTS_UNIT_E_ADAPT_HPP
#define VELA_SERVICES_SAMPLE_HMC_NUTS_UNIT_E_ADAPT_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/mcmc/adapt_unit_e_nuts.hpp"
#include "vela/services/sample/hmc_chain.hpp"
#include "vela/services/sample/hmc_chains.hpp"
#include "vela/services/sample/hmc_settings.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace vela {
namespace services {
namespace sample {

/*
 * The No-U-Turn sampler over a unit metric, adapting the step size during
 * warm-up. Every overload forwards to the generic chain runner; see
 * internal::run_hmc_chain and internal::run_hmc_chains for the statuses.
 */

/** One chain. */
template <class Model>
int hmc_nuts_unit_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, int max_depth, double delta, double gamma,
    double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // The sampler class and the hmc_kind tag describe the same algorithm twice, so change them
  // together. nullptr stands where an inverse metric would be supplied, since a unit metric has
  // none to read. step_adaptation is chained on the settings and its result is what the runner
  // receives; no warm-up window sizes follow, as there is no metric to estimate.
  return internal::run_hmc_chain<
      mcmc::adapt_unit_e_nuts<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::nuts, internal::hmc_metric::unit,
                         true>>(
      model, init, nullptr,
      internal::nuts_settings(random_seed, chain, init_radius, num_warmup,
                              num_samples, num_thin, save_warmup, refresh,
                              stepsize, stepsize_jitter, max_depth)
          .step_adaptation(delta, gamma, kappa, t0),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      metric_writer);
}

/**
 * num_chains chains, chain i with id init_chain_id + i; one chain runs as
 * the single-chain form.
 */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_unit_e_adapt(
    Model& model, std::size_t num_chains,
    const std::vector<InitContextPtr>& init, unsigned int random_seed,
    unsigned int init_chain_id, double init_radius, int num_warmup,
    int num_samples, int num_thin, bool save_warmup, int refresh,
    double stepsize, double stepsize_jitter, int max_depth, double delta,
    double gamma, double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, std::vector<InitWriter>& init_writer,
    std::vector<SampleWriter>& sample_writer,
    std::vector<DiagnosticWriter>& diagnostic_writer,
    std::vector<MetricWriter>& metric_writer) {
  // The cast gives the null metric argument a full pointer type, because a bare nullptr carries no
  // element type for a template to deduce; InitContextPtr merely fills that type, as there are no
  // metric contexts here. The metric writers go by address, unlike the other writer vectors. With
  // init_chain_id 3 and num_chains 2 the chain ids are 3 and 4.
  return internal::run_hmc_chains<
      mcmc::adapt_unit_e_nuts<Model, boost::random::mixmax>,
      internal::hmc_kind<internal::hmc_engine::nuts, internal::hmc_metric::unit,
                         true>,
      true>(
      model, num_chains, init,
      static_cast<const std::vector<InitContextPtr>*>(nullptr),
      internal::nuts_settings(random_seed, init_chain_id, init_radius,
                              num_warmup, num_samples, num_thin, save_warmup,
                              refresh, stepsize, stepsize_jitter, max_depth)
          .step_adaptation(delta, gamma, kappa, t0),
      interrupt, logger, init_writer, sample_writer, diagnostic_writer,
      &metric_writer);
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
