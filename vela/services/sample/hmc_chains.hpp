#ifndef VELA_SERVICES_SAMPLE_HMC_CHAINS_HPP
#define VELA_SERVICES_SAMPLE_HMC_CHAINS_HPP

// The chain runner: the one path of every run of Hamiltonian Monte Carlo,
// whether the driver starts it from its settings or one of the named entry
// points (hmc_services.hpp) from its parameters.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/model_base.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/sample/per_chain.hpp"

#include <cstddef>

namespace vela {
namespace services {
namespace sample {

/** What becomes of an exception out of the loop that runs several chains. */
enum class loop_failure {
  /** It is logged at error level and the run's status is 70. */
  reported,
  /** It passes to the caller unlogged, once the chains not yet started are
      cancelled. One chain runs outside the loop and its failure is always
      reported. */
  escapes,
};

/**
 * Runs num_chains chains of the sampler that the settings pick. Chain i
 * has the generator of stream settings.chain + i, starts from initial
 * values searched with init[i], and, for the diagonal and dense metrics,
 * from the inverse metric read from inv_metric[i] and validated (absent:
 * the unit default, n ones or the n x n identity, used as it is).
 *
 * Every chain is prepared in turn (generator, initial values, inverse
 * metric, sampler built and configured) before any runs; a failure there
 * is logged and gives 78 (configuration), and no chain has written
 * anything. One chain then runs on the calling thread with no chain prefix
 * on its progress lines; several run in one parallel loop, one task per
 * chain, their lines prefixed "Chain [id] ". A failure while chains run is
 * treated as on_failure says; an adaptive chain whose first step-size
 * search fails writes nothing and the others run on, and the call gives 70
 * at the end, since a chain is missing. A std::bad_alloc passes unlogged.
 *
 * @param metric_writer receives each adaptive chain's adapted step size and
 *   inverse metric after warm-up; absent: they are written nowhere
 * @return 0, 70 or 78 (return_code)
 * @throw std::invalid_argument, before anything runs, when an input or
 *   output given has fewer elements than chains
 */
int run_hmc_chains(model::model_base& model, std::size_t num_chains,
                   const hmc_settings& settings,
                   const per_chain<const io::var_context>& init,
                   const per_chain<const io::var_context>& inv_metric,
                   callbacks::interrupt& interrupt, callbacks::logger& logger,
                   const per_chain<callbacks::writer>& init_writer,
                   const per_chain<callbacks::writer>& sample_writer,
                   const per_chain<callbacks::writer>& diagnostic_writer,
                   const per_chain<callbacks::structured_writer>& metric_writer,
                   loop_failure on_failure = loop_failure::reported);

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
