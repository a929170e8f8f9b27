/*
 * Turns the group built by the arg_bfgs constructor into lbfgs.
 */
#include "velacli/arguments/arg_lbfgs.hpp"

#include "velacli/arguments/arg_history_size.hpp"

namespace velacli {

arg_lbfgs::arg_lbfgs() {
  // Replaces the name given by the base constructor, which has already run.
  name_ = "lbfgs";
  description_ = "LBFGS with linesearch";
  subarguments_.push_back(new arg_history_size());
}

}  // namespace velacli
