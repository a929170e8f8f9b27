#ifndef VELA_SERVICES_OPTIMIZE_NEWTON_HPP
#define VELA_SERVICES_OPTIMIZE_NEWTON_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/optimization/newton.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/optimize/progress.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vela {
namespace services {
namespace optimize {

/**
 * Climbs to a mode of the log density (constants dropped; with the
 * Jacobian of the transforms when `jacobian`) by Newton steps on a
 * finite-difference Hessian, one log line per step, until a step improves
 * the log density by at most 1e-8 or num_iterations steps are done. Writes
 * the final point (with save_iterations also the point before every step)
 * as rows of the parameter writer.
 *
 * @return 0 after the loop, 78 without usable initial values
 * @throw exceptions of the model other than std::domain_error, of
 *   write_array and of the interrupt: they leave the service
 */
template <class Model, bool jacobian = false>
int newton(Model& model, const vela::io::var_context& init,
           unsigned int random_seed, unsigned int chain, double init_radius,
           int num_iterations, bool save_iterations,
           vela::callbacks::interrupt& interrupt,
           vela::callbacks::logger& logger,
           vela::callbacks::writer& init_writer,
           vela::callbacks::writer& parameter_writer) {
  boost::random::mixmax rng = util::make_chain_rng(random_seed, chain);
  std::vector<int> disc_vector;
  std::vector<double> cont_vector;
  try {
    cont_vector = util::initialize<false>(model, init, rng, init_radius, false,
                                          logger, init_writer);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::CONFIG;
  }

  double lp = 0;
  try {
    std::stringstream message;
    std::vector<double> gradient;
    lp = vela::model::log_prob_grad<true, jacobian>(model, cont_vector,
                                                    disc_vector, gradient,
                                                    &message);
    logger.info(message);
  } catch (const std::domain_error& e) {
    logger.info("");
    logger.info(
        "Informational Message: The current proposal is about to be "
        "rejected because of the following issue:");
    logger.info(e.what());
    logger.info(
        "If this warning occurs sporadically, such as for highly "
        "constrained variable types like covariance matrices, then the "
        "sampler is fine,");
    logger.info(
        "but if this warning occurs often then your model may be either "
        "severely ill-conditioned or misspecified.");
    lp = -std::numeric_limits<double>::infinity();
  }

  logger.info(internal::initial_lp_line(lp));
  parameter_writer(internal::optimization_column_names(model));

  for (int m = 1; m <= num_iterations; ++m) {
    if (save_iterations)
      internal::write_optimization_row(model, rng, cont_vector, disc_vector,
                                       lp, logger, parameter_writer);
    interrupt();
    const double lastlp = lp;
    lp = vela::optimization::newton_step<jacobian>(model, cont_vector,
                                                   disc_vector);
    logger.info(internal::newton_iteration_line(m, lp, lastlp));
    // Stops once a step no longer changes the log density; a step that
    // found no acceptable trial point changes it by exactly 0.
    if (std::fabs(lp - lastlp) <= 1e-8)
      break;
  }

  internal::write_optimization_row(model, rng, cont_vector, disc_vector, lp,
                                   logger, parameter_writer);
  return return_code::OK;
}

}  // namespace optimize
}  // namespace services
}  // namespace vela

#endif
