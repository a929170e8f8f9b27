#ifndef VELA_SERVICES_SAMPLE_HMC_CHAINS_HPP
#define VELA_SERVICES_SAMPLE_HMC_CHAINS_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/sample/check_chain_vectors.hpp"
#include "vela/services/sample/hmc_chain.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"
#include "vela/services/util/run_adaptive_sampler.hpp"
#include "vela/services/util/run_sampler.hpp"

#include <boost/random/mixmax.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <vector>

namespace vela {
namespace services {
namespace sample {
namespace internal {

/**
 * Several chains of NUTS, the work behind every multi-chain entry point.
 * One chain is handed to run_hmc_chain with the first elements and the
 * first id. With more, every chain is prepared in turn (generator with
 * stream first id + i, initial values, inverse metric, sampler built in
 * place and configured), a failure there giving 78 before any chain runs;
 * then one parallel loop, grain size 1, runs each chain's whole run as one
 * task. The samplers keep references to their generators, so the vectors
 * are reserved to their final size before the first element is added.
 *
 * An exception out of the loop cancels the chains not yet started; it is
 * logged and gives 70 when GuardRun is set, and leaves the service
 * otherwise. An adaptive chain whose first step-size search fails writes
 * nothing and the others run on; the call then gives 70, since a chain is
 * missing.
 *
 * @param metric_contexts one inverse-metric context per chain (handles of
 *   any pointer kind); ignored, and may be null, for unit kinds
 * @param metric_writers one per chain for adaptive kinds, else null
 * @throw std::invalid_argument when a per-chain vector has fewer than
 *   num_chains elements
 */
template <class Sampler, class Kind, bool GuardRun, class Model,
          class InitContextPtr, class MetricContextPtr, class InitWriter,
          class SampleWriter, class DiagnosticWriter, class MetricWriter>
int run_hmc_chains(Model& model, std::size_t num_chains,
                   const std::vector<InitContextPtr>& init,
                   const std::vector<MetricContextPtr>* metric_contexts,
                   const hmc_settings& s, callbacks::interrupt& interrupt,
                   callbacks::logger& logger,
                   std::vector<InitWriter>& init_writers,
                   std::vector<SampleWriter>& sample_writers,
                   std::vector<DiagnosticWriter>& diagnostic_writers,
                   std::vector<MetricWriter>* metric_writers) {
  check_chain_vectors(
      num_chains, init.size(), init_writers.size(), sample_writers.size(),
      diagnostic_writers.size(),
      metric_contexts ? metric_contexts->size() : num_chains,
      metric_writers ? metric_writers->size() : num_chains);
  if (num_chains == 1) {
    callbacks::structured_writer discard_metric;
    return run_hmc_chain<Sampler, Kind>(
        model, *init[0],
        Kind::metric == hmc_metric::unit ? nullptr : &*(*metric_contexts)[0],
        s, interrupt, logger, init_writers[0], sample_writers[0],
        diagnostic_writers[0],
        metric_writers ? static_cast<callbacks::structured_writer&>(
                             (*metric_writers)[0])
                       : discard_metric);
  }

  std::vector<boost::random::mixmax> rngs;
  std::vector<std::vector<double>> cont_vectors;
  std::vector<Sampler> samplers;
  rngs.reserve(num_chains);
  cont_vectors.reserve(num_chains);
  samplers.reserve(num_chains);
  if (num_chains == 0)
    return return_code::OK;

  try {
    for (std::size_t i = 0; i < num_chains; ++i) {
      rngs.push_back(util::make_chain_rng(
          s.random_seed, s.chain + static_cast<unsigned int>(i)));
      cont_vectors.push_back(util::initialize(model, *init[i], rngs[i],
                                              s.init_radius, true, logger,
                                              init_writers[i]));
      if constexpr (Kind::metric != hmc_metric::unit) {
        auto inv_metric = read_inv_metric<Kind::metric>(
            *(*metric_contexts)[i], model.num_unconstrained_params(),
            logger);
        samplers.emplace_back(model, rngs[i]);
        samplers[i].z().inv_e_metric_ = inv_metric;
      } else {
        samplers.emplace_back(model, rngs[i]);
      }
      configure_sampler<Kind>(samplers[i], s, logger);
    }
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::CONFIG;
  }

  // One flag per chain, each written by its own task only.
  std::vector<char> chain_ran(num_chains, 1);
  const auto run_chains = [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const std::size_t chain_id = s.chain + i;
      if constexpr (Kind::adapt) {
        chain_ran[i] = util::run_adaptive_sampler(
            samplers[i], model, cont_vectors[i], s.num_warmup,
            s.num_samples, s.num_thin, s.refresh, s.save_warmup, rngs[i],
            interrupt, logger, sample_writers[i], diagnostic_writers[i],
            (*metric_writers)[i], chain_id, num_chains);
      } else {
        util::run_sampler(samplers[i], model, cont_vectors[i], s.num_warmup,
                          s.num_samples, s.num_thin, s.refresh,
                          s.save_warmup, rngs[i], interrupt, logger,
                          sample_writers[i], diagnostic_writers[i], chain_id,
                          num_chains);
      }
    }
  };
  const tbb::blocked_range<std::size_t> chains(0, num_chains, 1);
  if constexpr (GuardRun) {
    try {
      tbb::parallel_for(chains, run_chains, tbb::simple_partitioner());
    } catch (const std::bad_alloc&) {
      throw;  // memory exhaustion passes to the caller unlogged
    } catch (const std::exception& e) {
      logger.error(e.what());
      return return_code::SOFTWARE;
    }
  } else {
    tbb::parallel_for(chains, run_chains, tbb::simple_partitioner());
  }
  const bool all_ran
      = std::all_of(chain_ran.begin(), chain_ran.end(),
                    [](char ran) { return ran != 0; });
  return all_ran ? return_code::OK : return_code::SOFTWARE;
}

}  // namespace internal
}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
