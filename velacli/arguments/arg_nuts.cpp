/*
 * Builds the nuts group with one setting, max_depth, a positive integer starting at 10.
 */
#include "velacli/arguments/arg_nuts.hpp"

#include "velacli/arguments/arg_single_int_pos.hpp"

namespace velacli {

arg_nuts::arg_nuts() {
  name_ = "nuts";
  description_ = "The No-U-Turn Sampler";
  subarguments_.push_back(
      new arg_single_int_pos("max_depth", "Maximum tree depth", 10));
}

}  // namespace velacli
