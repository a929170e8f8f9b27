/*
 * Builds the log_prob group: two file names, one for each scale of the parameter values, and the
 * Jacobian switch.
 */
#include "velacli/arguments/arg_log_prob.hpp"

#include "velacli/arguments/arg_log_prob_constrained_params.hpp"
#include "velacli/arguments/arg_log_prob_unconstrained_params.hpp"
#include "velacli/arguments/arg_single_bool.hpp"

namespace velacli {

arg_log_prob::arg_log_prob() {
  name_ = "log_prob";
  description_
      = "Return the log density up to a constant and its gradients, given "
        "supplied parameters";
  // Both file settings are present together; this constructor sets no rule about giving one, both
  // or neither.
  subarguments_.push_back(new arg_log_prob_unconstrained_params());
  subarguments_.push_back(new arg_log_prob_constrained_params());
  // On by default, as in arg_laplace.
  subarguments_.push_back(new arg_single_bool(
      "jacobian",
      "When true, include change-of-variables adjustment for constraining "
      "parameter transforms",
      true));
}

}  // namespace velacli
