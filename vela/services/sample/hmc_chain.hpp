#ifndef VELA_SERVICES_SAMPLE_HMC_CHAIN_HPP
#define VELA_SERVICES_SAMPLE_HMC_CHAIN_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"
#include "vela/services/util/run_adaptive_sampler.hpp"
#include "vela/services/util/run_sampler.hpp"

#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace vela {
namespace services {
namespace sample {
namespace internal {

/**
 * One chain of Hamiltonian Monte Carlo, the work behind every single-chain
 * entry point: the chain's generator, its initial values, its inverse
 * metric (diagonal and dense kinds), the sampler built and configured, and
 * the run.
 *
 * Failures: any std::exception while the initial values are searched or
 * the metric is read and checked is logged and gives 78 (configuration);
 * one while the chain runs is logged and gives 70. An adaptive chain whose
 * first step-size search fails has produced no draws and gives 70 as well,
 * after the driver's two error lines. The sampler's construction and
 * configuration are not guarded. A std::bad_alloc passes unlogged.
 *
 * @param metric_context the inverse-metric input; ignored by unit kinds
 * @param metric_writer receives the adapted metric (adaptive kinds)
 * @return 0, 70 or 78 (return_code)
 */
template <class Sampler, class Kind, class Model>
int run_hmc_chain(Model& model, const io::var_context& init,
                  const io::var_context* metric_context,
                  const hmc_settings& s, callbacks::interrupt& interrupt,
                  callbacks::logger& logger, callbacks::writer& init_writer,
                  callbacks::writer& sample_writer,
                  callbacks::writer& diagnostic_writer,
                  callbacks::structured_writer& metric_writer) {
  boost::random::mixmax rng = util::make_chain_rng(s.random_seed, s.chain);

  std::vector<double> cont_vector;
  decltype(std::declval<Sampler&>().z().inv_e_metric_) inv_metric;
  try {
    cont_vector = util::initialize(model, init, rng, s.init_radius, true,
                                   logger, init_writer);
    if constexpr (Kind::metric != hmc_metric::unit)
      inv_metric = read_inv_metric<Kind::metric>(
          *metric_context, model.num_unconstrained_params(), logger);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::CONFIG;
  }

  Sampler sampler(model, rng);
  if constexpr (Kind::metric != hmc_metric::unit)
    sampler.z().inv_e_metric_ = inv_metric;
  configure_sampler<Kind>(sampler, s, logger);

  try {
    if constexpr (Kind::adapt) {
      if (!util::run_adaptive_sampler(
              sampler, model, cont_vector, s.num_warmup, s.num_samples,
              s.num_thin, s.refresh, s.save_warmup, rng, interrupt, logger,
              sample_writer, diagnostic_writer, metric_writer))
        return return_code::SOFTWARE;
    } else {
      util::run_sampler(sampler, model, cont_vector, s.num_warmup,
                        s.num_samples, s.num_thin, s.refresh, s.save_warmup,
                        rng, interrupt, logger, sample_writer,
                        diagnostic_writer);
    }
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::SOFTWARE;
  }
  return return_code::OK;
}

}  // namespace internal
}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
