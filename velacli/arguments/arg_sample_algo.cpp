/*
 * Builds the list of sampling algorithms and selects its default by position.
 */
#include "velacli/arguments/arg_sample_algo.hpp"

#include "velacli/arguments/arg_fixed_param.hpp"
#include "velacli/arguments/arg_hmc.hpp"

namespace velacli {

arg_sample_algo::arg_sample_algo() {
  name_ = "algorithm";
  description_ = "Sampling algorithm";
  values_.push_back(new arg_hmc());
  values_.push_back(new arg_fixed_param());
  // Index 0 is arg_hmc, so reordering the pushes would change the default.
  cursor_ = 0;
  default_cursor_ = 0;
}

}  // namespace velacli
