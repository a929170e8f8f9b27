/*
 * Builds the optimize group: the algorithm choice, which carries the settings of each optimizer,
 * then the settings common to all of them.
 */
#include "velacli/arguments/arg_optimize.hpp"

#include "velacli/arguments/arg_optimize_algo.hpp"
#include "velacli/arguments/arg_single_bool.hpp"
#include "velacli/arguments/arg_single_int_pos.hpp"

namespace velacli {

arg_optimize::arg_optimize() {
  name_ = "optimize";
  description_ = "Point estimation";
  subarguments_.push_back(new arg_optimize_algo());
  // Off by default, unlike in arg_laplace and arg_log_prob.
  subarguments_.push_back(new arg_single_bool(
      "jacobian",
      "When true, include change-of-variables adjustment for constraining "
      "parameter transforms",
      false));
  // Applies whichever algorithm is chosen, since it sits beside the list and not inside it.
  subarguments_.push_back(
      new arg_single_int_pos("iter", "Total number of iterations", 2000));
  subarguments_.push_back(new arg_single_bool(
      "save_iterations", "Stream optimization progress to output?", false));
}

}  // namespace velacli
