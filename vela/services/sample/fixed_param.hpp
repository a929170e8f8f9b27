#ifndef VELA_SERVICES_SAMPLE_FIXED_PARAM_HPP
#define VELA_SERVICES_SAMPLE_FIXED_PARAM_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/mcmc/fixed_param_sampler.hpp"
#include "vela/mcmc/sample.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/sample/check_chain_vectors.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/generate_transitions.hpp"
#include "vela/services/util/initialize.hpp"
#include "vela/services/util/mcmc_writer.hpp"
#include "vela/services/util/run_sampler.hpp"

#include <boost/random/mixmax.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <Eigen/Dense>

#include <chrono>
#include <cstddef>
#include <exception>
#include <new>
#include <vector>

namespace vela {
namespace services {
namespace sample {

/*
 * Chains that never move: every draw repeats the initial values, so a run
 * gives the draw file of a sampler (headers, rows with lp__ and
 * accept_stat__ at 0 and the model's constrained values, timing) for fixed
 * parameter values. There is no warm-up, step size or metric.
 */

namespace internal {

/** The draw record a chain starts from: the values, lp 0, statistic 0. */
inline mcmc::sample fixed_draw(const std::vector<double>& cont_vector) {
  return mcmc::sample(
      Eigen::Map<const Eigen::VectorXd>(
          cont_vector.data(), static_cast<Eigen::Index>(cont_vector.size())),
      0, 0);
}

/** The sampling phase and its timing block, with 0 s of warm-up. */
template <class Model>
void run_fixed_param_chain(mcmc::fixed_param_sampler& sampler, Model& model,
                           mcmc::sample& draw, util::mcmc_writer& writer,
                           int num_samples, int num_thin, int refresh,
                           boost::random::mixmax& rng,
                           callbacks::interrupt& interrupt,
                           callbacks::logger& logger,
                           callbacks::writer& sample_writer,
                           callbacks::writer& diagnostic_writer,
                           std::size_t chain_id, std::size_t num_chains) {
  const auto start = std::chrono::steady_clock::now();
  util::generate_transitions(sampler, num_samples, 0, num_samples, num_thin,
                             refresh, true, false, writer, draw, model, rng,
                             interrupt, logger, chain_id, num_chains);
  const double sample_delta_t = util::internal::elapsed_seconds(
      start, std::chrono::steady_clock::now());
  writer.write_timing(0.0, sample_delta_t, sample_writer);
  writer.write_timing(0.0, sample_delta_t, diagnostic_writer);
  writer.log_timing(0.0, sample_delta_t);
}

}  // namespace internal

/**
 * One chain of fixed parameters.
 *
 * @return 78 when the initial-value search fails, 70 when the sampling
 *   loop fails (both logged), else 0; the header rows are not guarded
 */
template <class Model>
int fixed_param(Model& model, const io::var_context& init,
                unsigned int random_seed, unsigned int chain,
                double init_radius, int num_samples, int num_thin,
                int refresh, callbacks::interrupt& interrupt,
                callbacks::logger& logger, callbacks::writer& init_writer,
                callbacks::writer& sample_writer,
                callbacks::writer& diagnostic_writer) {
  boost::random::mixmax rng = util::make_chain_rng(random_seed, chain);
  std::vector<double> cont_vector;
  try {
    cont_vector = util::initialize(model, init, rng, init_radius, false,
                                   logger, init_writer);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::CONFIG;
  }

  mcmc::sample draw = internal::fixed_draw(cont_vector);
  mcmc::fixed_param_sampler sampler;
  util::mcmc_writer writer(sample_writer, diagnostic_writer, logger);
  writer.write_sample_names(draw, sampler, model);
  writer.write_diagnostic_names(draw, sampler, model);

  try {
    internal::run_fixed_param_chain(sampler, model, draw, writer, num_samples,
                                    num_thin, refresh, rng, interrupt, logger,
                                    sample_writer, diagnostic_writer, 1, 1);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::SOFTWARE;
  }
  return return_code::OK;
}

/**
 * num_chains chains of fixed parameters, chain i with id init_chain_id + i;
 * one chain runs as the single-chain form. Every chain is prepared (initial
 * values, header rows) before any samples; a failure there is not caught
 * and leaves the service. A failure while the chains run cancels those not
 * yet started and gives 70. Per-chain vectors shorter than num_chains are
 * refused with std::invalid_argument.
 */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter>
int fixed_param(Model& model, std::size_t num_chains,
                const std::vector<InitContextPtr>& init,
                unsigned int random_seed, unsigned int init_chain_id,
                double init_radius, int num_samples, int num_thin,
                int refresh, callbacks::interrupt& interrupt,
                callbacks::logger& logger,
                std::vector<InitWriter>& init_writer,
                std::vector<SampleWriter>& sample_writer,
                std::vector<DiagnosticWriter>& diagnostic_writer) {
  internal::check_chain_vectors(num_chains, init.size(), init_writer.size(),
                                sample_writer.size(),
                                diagnostic_writer.size());
  if (num_chains == 1)
    return fixed_param(model, *init[0], random_seed, init_chain_id,
                       init_radius, num_samples, num_thin, refresh, interrupt,
                       logger, init_writer[0], sample_writer[0],
                       diagnostic_writer[0]);

  std::vector<mcmc::fixed_param_sampler> samplers(num_chains);
  std::vector<boost::random::mixmax> rngs;
  std::vector<mcmc::sample> draws;
  std::vector<util::mcmc_writer> writers;
  rngs.reserve(num_chains);
  draws.reserve(num_chains);
  writers.reserve(num_chains);
  if (num_chains == 0)
    return return_code::OK;

  for (std::size_t i = 0; i < num_chains; ++i) {
    rngs.push_back(util::make_chain_rng(
        random_seed, init_chain_id + static_cast<unsigned int>(i)));
    const std::vector<double> cont_vector = util::initialize(
        model, *init[i], rngs[i], init_radius, false, logger, init_writer[i]);
    draws.push_back(internal::fixed_draw(cont_vector));
    writers.emplace_back(sample_writer[i], diagnostic_writer[i], logger);
    writers[i].write_sample_names(draws[i], samplers[i], model);
    writers[i].write_diagnostic_names(draws[i], samplers[i], model);
  }

  try {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, num_chains, 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i)
            internal::run_fixed_param_chain(
                samplers[i], model, draws[i], writers[i], num_samples,
                num_thin, refresh, rngs[i], interrupt, logger,
                sample_writer[i], diagnostic_writer[i], init_chain_id + i,
                num_chains);
        },
        tbb::simple_partitioner());
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::SOFTWARE;
  }
  return return_code::OK;
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
