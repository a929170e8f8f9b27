#ifndef VELA_SERVICES_OPTIMIZE_BFGS_HPP
#define VELA_SERVICES_OPTIMIZE_BFGS_HPP

#include "vela/optimization/bfgs_update.hpp"
#include "vela/services/optimize/do_bfgs_optimize.hpp"

namespace vela {
namespace services {
namespace optimize {

/**
 * Finds a mode of the log density (constants dropped; with the Jacobian of
 * the transforms when `jacobian`) by BFGS on a dense inverse Hessian; the
 * arguments are those of `lbfgs` without the history size.
 *
 * @return 0 after any convergence code, 70 after a line-search failure or
 *   an exception while running (writing the start row included), 78
 *   without usable initial values
 * @throw std::runtime_error "Error evaluating initial BFGS point."
 */
template <class Model, bool jacobian = false>
int bfgs(Model& model, const vela::io::var_context& init,
         unsigned int random_seed, unsigned int chain, double init_radius,
         double init_alpha, double tol_obj, double tol_rel_obj,
         double tol_grad, double tol_rel_grad, double tol_param,
         int num_iterations, bool save_iterations, int refresh,
         vela::callbacks::interrupt& interrupt,
         vela::callbacks::logger& logger,
         vela::callbacks::writer& init_writer,
         vela::callbacks::writer& parameter_writer) {
  using Update = vela::optimization::BFGSUpdate_HInv<double, Eigen::Dynamic>;
  const internal::bfgs_settings settings{
      init_alpha, tol_obj,        tol_rel_obj,     tol_grad, tol_rel_grad,
      tol_param,  num_iterations, save_iterations, refresh};
  return internal::do_bfgs_optimize<Model, jacobian, Update>(
      model, init, random_seed, chain, init_radius, settings,
      [](auto&) {}, true, interrupt, logger, init_writer, parameter_writer);
}

}  // namespace optimize
}  // namespace services
}  // namespace vela

#endif
