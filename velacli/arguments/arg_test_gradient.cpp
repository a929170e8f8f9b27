/*
 * Builds the gradient test's group from two leaves, the step size first and the error threshold
 * second, each with its own check.
 */
#include "velacli/arguments/arg_test_gradient.hpp"

#include "velacli/arguments/arg_test_grad_eps.hpp"
#include "velacli/arguments/arg_test_grad_err.hpp"

namespace velacli {

arg_test_gradient::arg_test_gradient() {
  name_ = "gradient";
  description_ = "Check model gradient against finite differences";
  subarguments_.push_back(new arg_test_grad_eps());
  subarguments_.push_back(new arg_test_grad_err());
}

}  // namespace velacli
