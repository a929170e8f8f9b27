#ifndef VELA_SERVICES_EXPERIMENTAL_ADVI_RUN_ADVI_HPP
#define VELA_SERVICES_EXPERIMENTAL_ADVI_RUN_ADVI_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/experimental_message.hpp"
#include "vela/services/util/initialize.hpp"
#include "vela/variational/advi.hpp"

#include <Eigen/Dense>
#include <boost/random/mixmax.hpp>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace experimental {
namespace advi {
namespace internal {

/**
 * The ADVI service for family Q: the chain's generator, the initial
 * values (Jacobian on), the column names, the engine, then the fit and its
 * output. A failed initialisation returns 78 and a failed fit 70, each
 * after logging the reason; a configuration error of the engine
 * (a count that is not positive) is thrown.
 */
template <class Q, class Model>
int run_advi(Model& model, const vela::io::var_context& init,
             unsigned int random_seed, unsigned int chain, double init_radius,
             int grad_samples, int elbo_samples, int max_iterations,
             double tol_rel_obj, double eta, bool adapt_engaged,
             int adapt_iterations, int eval_elbo, int output_samples,
             vela::callbacks::logger& logger,
             vela::callbacks::writer& init_writer,
             vela::callbacks::writer& parameter_writer,
             vela::callbacks::writer& diagnostic_writer) {
  vela::services::util::experimental_message(logger);

  boost::random::mixmax rng
      = vela::services::util::make_chain_rng(random_seed, chain);

  std::vector<double> cont_vector;
  try {
    cont_vector = vela::services::util::initialize<true>(
        model, init, rng, init_radius, true, logger, init_writer);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return vela::services::return_code::CONFIG;
  }

  std::vector<std::string> names{"lp__", "log_p__", "log_g__"};
  model.constrained_param_names(names, true, true);
  parameter_writer(names);

  Eigen::VectorXd cont_params
      = Eigen::Map<Eigen::VectorXd>(cont_vector.data(), cont_vector.size());

  vela::variational::advi<Model, Q, boost::random::mixmax> cmd_advi(
      model, cont_params, rng, grad_samples, elbo_samples, eval_elbo,
      output_samples);
  try {
    cmd_advi.fit_and_write(eta, adapt_engaged, adapt_iterations, tol_rel_obj,
                           max_iterations, logger, parameter_writer,
                           diagnostic_writer);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return vela::services::return_code::SOFTWARE;
  }
  return vela::services::return_code::OK;
}

}  // namespace internal

/**
 * Defines the ADVI service NAME for family FAMILY: a template over the
 * model type that hands its arguments unchanged to internal::run_advi.
 * The services differ in the family alone, so their signature is written
 * once, here.
 *
 * The interrupt is accepted for the common service signature; the fit is
 * not interruptible. Returns 0, 70 (the fit failed) or 78 (no initial
 * values found); throws std::domain_error when a draw count or eval_elbo
 * is not positive.
 */
#define VELA_ADVI_SERVICE(NAME, FAMILY)                                      \
  template <class Model>                                                     \
  int NAME(Model& model, const vela::io::var_context& init,                  \
           unsigned int random_seed, unsigned int chain, double init_radius, \
           int grad_samples, int elbo_samples, int max_iterations,           \
           double tol_rel_obj, double eta, bool adapt_engaged,               \
           int adapt_iterations, int eval_elbo, int output_samples,          \
           vela::callbacks::interrupt& /* interrupt */,                      \
           vela::callbacks::logger& logger,                                  \
           vela::callbacks::writer& init_writer,                             \
           vela::callbacks::writer& parameter_writer,                        \
           vela::callbacks::writer& diagnostic_writer) {                     \
    return internal::run_advi<FAMILY>(                                       \
        model, init, random_seed, chain, init_radius, grad_samples,          \
        elbo_samples, max_iterations, tol_rel_obj, eta, adapt_engaged,       \
        adapt_iterations, eval_elbo, output_samples, logger, init_writer,    \
        parameter_writer, diagnostic_writer);                                \
  }

}  // namespace advi
}  // namespace experimental
}  // namespace services
}  // namespace vela

#endif
