/*
 * Builds a list of diagnostic tests with one choice, preselected through index 0.
 */
#include "velacli/arguments/arg_test.hpp"

#include "velacli/arguments/arg_test_gradient.hpp"

namespace velacli {

arg_test::arg_test() {
  name_ = "test";
  description_ = "Diagnostic test";
  values_.push_back(new arg_test_gradient());
  cursor_ = 0;
  default_cursor_ = 0;
}

}  // namespace velacli
