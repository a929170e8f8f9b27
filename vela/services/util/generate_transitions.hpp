#ifndef VELA_SERVICES_UTIL_GENERATE_TRANSITIONS_HPP
#define VELA_SERVICES_UTIL_GENERATE_TRANSITIONS_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/mcmc/base_mcmc.hpp"
#include "vela/mcmc/sample.hpp"
#include "vela/model/model_base.hpp"
#include "vela/services/util/mcmc_writer.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>
#include <cstdint>

namespace vela {
namespace services {
namespace util {

/**
 * Runs one phase (warm-up or sampling) of one chain: num_iterations
 * transitions, each after one poll of the interrupt, with a progress line
 * on the first iteration of the phase, every refresh-th one and the last
 * one of the run, and the draws of iterations m = 0, num_thin, 2 num_thin,
 * ... of the phase written when save is set.
 *
 * start and finish count the iterations of the whole run (before this
 * phase, and in all): the progress line prints start + m + 1 of finish and
 * its percentage. They are 64-bit because finish is the sum of two int
 * counts, which may exceed the range of int.
 *
 * Nothing is caught: an exception from the sampler, the model or the
 * writer ends the phase, and what was written stays written.
 *
 * @param chain_id printed as "Chain [id] " before every progress line when
 *   num_chains is not 1
 */
void generate_transitions(mcmc::base_mcmc& sampler, int num_iterations,
                          std::int64_t start, std::int64_t finish,
                          int num_thin, int refresh, bool save, bool warmup,
                          mcmc_writer& writer, mcmc::sample& init_s,
                          model::model_base& model,
                          boost::random::mixmax& base_rng,
                          callbacks::interrupt& callback,
                          callbacks::logger& logger, std::size_t chain_id = 1,
                          std::size_t num_chains = 1);

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
