#ifndef VELA_SERVICES_OPTIMIZE_LBFGS_HPP
#define VELA_SERVICES_OPTIMIZE_LBFGS_HPP

#include "vela/optimization/lbfgs_update.hpp"
#include "vela/services/optimize/do_bfgs_optimize.hpp"

namespace vela {
namespace services {
namespace optimize {

/**
 * Finds a mode of the log density (constants dropped; with the Jacobian of
 * the transforms when `jacobian`) by L-BFGS with a history of
 * history_size pairs. The tolerances are those of the minimiser's
 * convergence tests; refresh is the period of the progress table (0 or
 * less silences it).
 *
 * @return 0 after any convergence code, 70 after a line-search failure or
 *   an exception while running, 78 without usable initial values
 * @throw std::runtime_error "Error evaluating initial BFGS point."; with
 *   save_iterations, whatever writing the start row throws
 */
template <class Model, bool jacobian = false>
int lbfgs(Model& model, const vela::io::var_context& init,
          unsigned int random_seed, unsigned int chain, double init_radius,
          int history_size, double init_alpha, double tol_obj,
          double tol_rel_obj, double tol_grad, double tol_rel_grad,
          double tol_param, int num_iterations, bool save_iterations,
          int refresh, vela::callbacks::interrupt& interrupt,
          vela::callbacks::logger& logger,
          vela::callbacks::writer& init_writer,
          vela::callbacks::writer& parameter_writer) {
  using Update = vela::optimization::LBFGSUpdate<double, Eigen::Dynamic>;
  const internal::bfgs_settings settings{
      init_alpha, tol_obj,        tol_rel_obj,     tol_grad, tol_rel_grad,
      tol_param,  num_iterations, save_iterations, refresh};
  return internal::do_bfgs_optimize<Model, jacobian, Update>(
      model, init, random_seed, chain, init_radius, settings,
      [history_size](auto& optimizer) {
        optimizer.get_qnupdate().set_history_capacity(
            static_cast<std::size_t>(history_size));
      },
      false, interrupt, logger, init_writer, parameter_writer);
}

}  // namespace optimize
}  // namespace services
}  // namespace vela

#endif
