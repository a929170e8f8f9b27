#ifndef VELA_SERVICES_UTIL_RUN_SAMPLER_HPP
#define VELA_SERVICES_UTIL_RUN_SAMPLER_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/mcmc/base_mcmc.hpp"
#include "vela/model/model_base.hpp"

#include <boost/random/mixmax.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace vela {
namespace services {
namespace util {

/**
 * Runs one chain of a sampler that does not adapt, from its initial
 * values: the column headers of the draw and diagnostic files, warm-up,
 * "Adaptation terminated" with the sampler's state (the configured step
 * size and metric), sampling, and the timing block on both files and the
 * logger. Nothing is caught: an exception ends the run after whatever was
 * written.
 */
void run_sampler(mcmc::base_mcmc& sampler, model::model_base& model,
                 std::vector<double>& cont_vector, int num_warmup,
                 int num_samples, int num_thin, int refresh, bool save_warmup,
                 boost::random::mixmax& rng, callbacks::interrupt& interrupt,
                 callbacks::logger& logger,
                 callbacks::writer& sample_writer,
                 callbacks::writer& diagnostic_writer,
                 std::size_t chain_id = 1, std::size_t num_chains = 1);

namespace internal {

/**
 * The time between two steady-clock readings in whole milliseconds,
 * expressed in seconds: the timing blocks report what the clock resolves
 * reliably, so 0.4 ms prints as 0.
 */
double elapsed_seconds(std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end);

/**
 * The part of a chain's run that both drivers share, from the headers to
 * the timing block. after_warmup runs between the end of the warm-up clock
 * and "Adaptation terminated"; after_state runs after the sampler state
 * lines, before the sampling clock starts. Either may be empty.
 */
void run_phases(mcmc::base_mcmc& sampler, model::model_base& model,
                const std::vector<double>& cont_vector, int num_warmup,
                int num_samples, int num_thin, int refresh, bool save_warmup,
                boost::random::mixmax& rng, callbacks::interrupt& interrupt,
                callbacks::logger& logger, callbacks::writer& sample_writer,
                callbacks::writer& diagnostic_writer, std::size_t chain_id,
                std::size_t num_chains,
                const std::function<void()>& after_warmup,
                const std::function<void()>& after_state);

}  // namespace internal

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
