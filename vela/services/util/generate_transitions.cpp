/*
 * Advances one chain by repeated transitions, each starting from the sample the previous one
 * returned. A pass polls the interrupt, logs progress if due, moves the sampler and then writes
 * the draw if due, so a progress line precedes the work of its iteration.
 */
#include "vela/services/util/generate_transitions.hpp"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace vela {
namespace services {
namespace util {

namespace {

// "Iteration:  it / finish [ pc%]  (Warmup)": the iteration right-aligned
// in ceil(log10(finish)) characters, so the lines of one run align; the
// percentage is truncated, so 100% appears only on the last iteration.
void log_progress(callbacks::logger& logger, std::int64_t it,
                  std::int64_t finish, bool warmup, std::size_t chain_id,
                  std::size_t num_chains) {
  const int it_width
      = static_cast<int>(std::ceil(std::log10(static_cast<double>(finish))));
  std::stringstream message;
  if (num_chains != 1)
    message << "Chain [" << chain_id << "] ";
  message << "Iteration: " << std::setw(it_width) << it << " / " << finish
          << " [" << std::setw(3)
          << static_cast<int>(100.0 * static_cast<double>(it)
                              / static_cast<double>(finish))
          << "%] " << (warmup ? " (Warmup)" : " (Sampling)");
  logger.info(message);
}

}  // namespace

void generate_transitions(mcmc::base_mcmc& sampler, int num_iterations,
                          std::int64_t start, std::int64_t finish,
                          int num_thin, int refresh, bool save, bool warmup,
                          mcmc_writer& writer, mcmc::sample& init_s,
                          model::model_base& model,
                          boost::random::mixmax& base_rng,
                          callbacks::interrupt& callback,
                          callbacks::logger& logger, std::size_t chain_id,
                          std::size_t num_chains) {
  for (int m = 0; m < num_iterations; ++m) {
    callback();
    const std::int64_t it = start + m + 1;
    // Testing refresh first keeps a zero out of the modulo. The interval counts from the start of
    // the phase: start 1000, finish 2000 and refresh 400 log 1001, 1400, 1800 and 2000.
    if (refresh > 0 && (it == finish || m == 0 || (m + 1) % refresh == 0))
      log_progress(logger, it, finish, warmup, chain_id, num_chains);

    // Overwrites the caller's sample, so after the loop it holds the last state, ready for a
    // following phase.
    init_s = sampler.transition(init_s, logger);

    // num_thin must not be zero when save is set. Thinned-out iterations still move the chain.
    if (save && m % num_thin == 0) {
      writer.write_sample_params(base_rng, init_s, sampler, model);
      writer.write_diagnostic_values(init_s, sampler);
    }
  }
}

}  // namespace util
}  // namespace services
}  // namespace vela
