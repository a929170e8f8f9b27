#ifndef VELA_SERVICES_UTIL_RUN_ADAPTIVE_SAMPLER_HPP
#define VELA_SERVICES_UTIL_RUN_ADAPTIVE_SAMPLER_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/model/model_base.hpp"
#include "vela/services/util/run_sampler.hpp"

#include <boost/random/mixmax.hpp>

#include <Eigen/Dense>

#include <cstddef>
#include <exception>
#include <new>
#include <vector>

namespace vela {
namespace services {
namespace util {

/**
 * Runs one chain of an adaptive sampler: engages adaptation, searches the
 * first step size from the initial values, then runs as run_sampler does,
 * with adaptation disengaged at the end of warm-up (which fixes the step
 * size at its dual-averaging mean) and the adapted step size and metric
 * written as one record to the metric writer after the state lines.
 *
 * A failed first step-size search is logged as "Exception initializing
 * step size." and its reason, both at error level, and nothing is written;
 * the result false tells the caller that the chain produced no draws.
 * Other exceptions pass on, as in run_sampler.
 *
 * @return true when the chain ran, false when its step-size search failed
 */
template <class Sampler>
[[nodiscard]] bool run_adaptive_sampler(
    Sampler& sampler, model::model_base& model,
    std::vector<double>& cont_vector, int num_warmup, int num_samples,
    int num_thin, int refresh, bool save_warmup, boost::random::mixmax& rng,
    callbacks::interrupt& interrupt, callbacks::logger& logger,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer, std::size_t chain_id = 1,
    std::size_t num_chains = 1) {
  sampler.engage_adaptation();
  try {
    sampler.z().q = Eigen::Map<const Eigen::VectorXd>(
        cont_vector.data(), static_cast<Eigen::Index>(cont_vector.size()));
    sampler.init_stepsize(logger);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error("Exception initializing step size.");
    logger.error(e.what());
    return false;
  }
  internal::run_phases(
      sampler, model, cont_vector, num_warmup, num_samples, num_thin, refresh,
      save_warmup, rng, interrupt, logger, sample_writer, diagnostic_writer,
      chain_id, num_chains, [&sampler] { sampler.disengage_adaptation(); },
      [&sampler, &metric_writer] {
        sampler.write_sampler_state_struct(metric_writer);
      });
  return true;
}

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
