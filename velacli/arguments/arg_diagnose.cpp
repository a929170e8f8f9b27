/*
 * Builds the diagnostics group, whose one subargument is the test list.
 */
#include "velacli/arguments/arg_diagnose.hpp"

#include "velacli/arguments/arg_test.hpp"

namespace velacli {

arg_diagnose::arg_diagnose() {
  name_ = "diagnose";
  description_ = "Model diagnostics";
  subarguments_.push_back(new arg_test());
}

}  // namespace velacli
