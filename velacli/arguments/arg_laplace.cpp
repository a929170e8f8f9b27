/*
 * Builds the laplace group: the mode, the Jacobian switch, the number of draws and the log
 * probability switch.
 */
#include "velacli/arguments/arg_laplace.hpp"

#include "velacli/arguments/arg_single_bool.hpp"
#include "velacli/arguments/arg_single_int_nonneg.hpp"
#include "velacli/arguments/arg_single_string.hpp"

namespace velacli {

arg_laplace::arg_laplace() {
  name_ = "laplace";
  description_ = "Sample from a Laplace approximation";
  subarguments_.push_back(new arg_single_string(
      "mode",
      "A specification of a mode on the constrained scale for all model "
      "parameters, either in JSON or CSV format.",
      "", ""));
  // On by default, while the setting of the same name in arg_optimize is off, so the two differ
  // unless one is set explicitly.
  subarguments_.push_back(new arg_single_bool(
      "jacobian",
      "When true, include change-of-variables adjustment for constraining "
      "parameter transforms.",
      true));
  // Unlike the iteration counts elsewhere, this one may be 0.
  subarguments_.push_back(new arg_single_int_nonneg(
      "draws", "Number of draws from the laplace approximation", 1000));
  subarguments_.push_back(new arg_single_bool(
      "calculate_lp",
      "If true, calculate the log probability of the model at each draw.",
      true));
}

}  // namespace velacli
