/*
 * Builds the BFGS settings group: an initial line search step followed by five convergence
 * tolerances, each registered as a real argument with its own default.
 */
#include "velacli/arguments/arg_bfgs.hpp"

#include "velacli/arguments/arg_single_real_pos.hpp"

namespace velacli {

arg_bfgs::arg_bfgs() {
  name_ = "bfgs";
  description_ = "BFGS with linesearch";
  subarguments_.push_back(new arg_single_real_pos(
      "init_alpha", "Line search step size for first iteration", 0.001));
  subarguments_.push_back(new arg_single_real_pos(
      "tol_obj",
      "Convergence tolerance on absolute changes in objective function value",
      1e-12));
  // The relative tolerances default to 1e4 here and 1e7 for the gradient, against 1e-12 and 1e-8
  // for the absolute ones, so values cannot be carried over from one kind to the other.
  subarguments_.push_back(new arg_single_real_pos(
      "tol_rel_obj",
      "Convergence tolerance on relative changes in objective function value",
      1e4));
  subarguments_.push_back(new arg_single_real_pos(
      "tol_grad", "Convergence tolerance on the norm of the gradient", 1e-8));
  subarguments_.push_back(new arg_single_real_pos(
      "tol_rel_grad",
      "Convergence tolerance on the relative norm of the gradient", 1e7));
  subarguments_.push_back(new arg_single_real_pos(
      "tol_param", "Convergence tolerance on changes in parameter value",
      1e-8));
}

}  // namespace velacli
