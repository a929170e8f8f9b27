#ifndef VELA_SERVICES_OPTIMIZE_DO_BFGS_OPTIMIZE_HPP
#define VELA_SERVICES_OPTIMIZE_DO_BFGS_OPTIMIZE_HPP

// The run that the `lbfgs` and `bfgs` services share: they differ only in
// the quasi-Newton update and in how the L-BFGS history is sized.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/optimization/bfgs.hpp"
#include "vela/optimization/step_status.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/optimize/progress.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace optimize {
namespace internal {

/** The tolerances and limits of one quasi-Newton run, as the command line
    gives them. */
struct bfgs_settings {
  double init_alpha;
  double tol_obj;
  double tol_rel_obj;
  double tol_grad;
  double tol_rel_grad;
  double tol_param;
  int num_iterations;
  bool save_iterations;
  int refresh;
};

/**
 * Finds a mode of the log density by the quasi-Newton minimiser over its
 * negative, with the progress table on the logger and the mode (or, with
 * save_iterations, the start and every iterate) as rows of the parameter
 * writer.
 *
 * @tparam Update the quasi-Newton update type
 * @param configure called with the minimiser before the first iteration,
 *   to apply settings of the update
 * @param start_row_errors_caught whether a failure writing the start row
 *   (save_iterations) is logged and returned as 70, or leaves the service
 * @return 0 after any convergence code, 70 after a line-search failure or
 *   an exception while running, 78 without usable initial values
 * @throw std::runtime_error "Error evaluating initial BFGS point." when
 *   the initial values cannot be evaluated by the minimiser
 */
template <class Model, bool jacobian, class Update, class Configure>
int do_bfgs_optimize(Model& model, const vela::io::var_context& init,
                     unsigned int random_seed, unsigned int chain,
                     double init_radius, const bfgs_settings& settings,
                     Configure configure, bool start_row_errors_caught,
                     vela::callbacks::interrupt& interrupt,
                     vela::callbacks::logger& logger,
                     vela::callbacks::writer& init_writer,
                     vela::callbacks::writer& parameter_writer) {
  using Optimizer = vela::optimization::BFGSLineSearch<Model, Update, double,
                                                       Eigen::Dynamic, jacobian>;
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

  // The model's and the adaptor's messages, logged after each iteration.
  std::stringstream bfgs_ss;
  Optimizer bfgs(model, cont_vector, disc_vector, &bfgs_ss);
  configure(bfgs);
  bfgs.ls_options().initial_step = settings.init_alpha;
  auto& conv = bfgs.convergence_options();
  conv.objective_tolerance = settings.tol_obj;
  conv.relative_objective_tolerance = settings.tol_rel_obj;
  conv.gradient_tolerance = settings.tol_grad;
  conv.relative_gradient_tolerance = settings.tol_rel_grad;
  conv.param_tolerance = settings.tol_param;
  conv.max_iterations
      = static_cast<std::size_t>(std::max(settings.num_iterations, 0));

  double lp = bfgs.logp();
  logger.info(initial_lp_line(lp));
  parameter_writer(optimization_column_names(model));

  if (settings.save_iterations) {
    if (start_row_errors_caught) {
      try {
        write_optimization_row(model, rng, cont_vector, disc_vector, lp,
                               logger, parameter_writer);
      } catch (const std::bad_alloc&) {
        throw;  // memory exhaustion passes to the caller unlogged
      } catch (const std::exception& e) {
        logger.error(e.what());
        return return_code::SOFTWARE;
      }
    } else {
      write_optimization_row(model, rng, cont_vector, disc_vector, lp, logger,
                             parameter_writer);
    }
  }

  const int refresh = settings.refresh;
  int ret = 0;
  try {
    while (ret == 0) {
      interrupt();
      if (refresh > 0
          && (bfgs.iter_num() == 0
              || ((bfgs.iter_num() + 1) % static_cast<std::size_t>(refresh)
                  == 0)))
        logger.info(progress_header);

      ret = bfgs.step();
      lp = bfgs.logp();
      bfgs.x(cont_vector);

      if (refresh > 0
          && (ret != 0 || !bfgs.note().empty() || bfgs.iter_num() == 0
              || ((bfgs.iter_num() + 1) % static_cast<std::size_t>(refresh)
                  == 0)))
        logger.info(progress_row(bfgs.iter_num(), lp, bfgs.prev_step_size(),
                                 bfgs.grad_norm(), bfgs.alpha(),
                                 bfgs.alpha0(), bfgs.grad_evals(),
                                 bfgs.note()));

      if (bfgs_ss.str().length() > 0) {
        logger.info(bfgs_ss);
        bfgs_ss.str("");
      }

      if (settings.save_iterations)
        write_optimization_row(model, rng, cont_vector, disc_vector, lp,
                               logger, parameter_writer);
    }
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::SOFTWARE;
  }

  if (!settings.save_iterations) {
    try {
      write_optimization_row(model, rng, cont_vector, disc_vector, lp, logger,
                             parameter_writer);
    } catch (const std::bad_alloc&) {
      throw;  // memory exhaustion passes to the caller unlogged
    } catch (const std::exception& e) {
      logger.error(e.what());
      return return_code::SOFTWARE;
    }
  }

  if (ret == vela::optimization::TERM_LSFAIL) {
    logger.error("Optimization terminated with error: ");
    logger.error("  " + vela::optimization::step_status_message(ret));
    return return_code::SOFTWARE;
  }
  logger.info("Optimization terminated normally: ");
  logger.info("  " + vela::optimization::step_status_message(ret));
  return return_code::OK;
}

}  // namespace internal
}  // namespace optimize
}  // namespace services
}  // namespace vela

#endif
