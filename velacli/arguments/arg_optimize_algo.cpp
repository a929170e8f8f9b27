/*
 * Builds the optimizer choice from BFGS, L-BFGS and Newton, with L-BFGS preselected.
 */
#include "velacli/arguments/arg_optimize_algo.hpp"

#include "velacli/arguments/arg_bfgs.hpp"
#include "velacli/arguments/arg_lbfgs.hpp"
#include "velacli/arguments/arg_newton.hpp"

namespace velacli {

arg_optimize_algo::arg_optimize_algo() {
  name_ = "algorithm";
  description_ = "Optimization algorithm";
  values_.push_back(new arg_bfgs());
  values_.push_back(new arg_lbfgs());
  values_.push_back(new arg_newton());
  // Position 1 is arg_lbfgs, the second one pushed; 0 would select BFGS.
  cursor_ = 1;
  default_cursor_ = 1;
}

}  // namespace velacli
