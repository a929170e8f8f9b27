/*
 * Describes the real-valued "epsilon" leaf, whose default is 1e-6 and whose values must be
 * strictly positive.
 */
#ifndef VELACLI_ARGUMENTS_ARG_TEST_GRAD_EPS_HPP
#define VELACLI_ARGUMENTS_ARG_TEST_GRAD_EPS_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Step of the finite differences; NaN is rejected. */
class arg_test_grad_eps : public singleton_argument<double> {
 public:
  arg_test_grad_eps() {
    name_ = "epsilon";
    description_ = "Finite difference step size";
    validity_ = "0 < epsilon";
    // Written out by hand because std::to_string(1e-6) would give "0.000001".
    default_text_ = "1e-6";
    value_ = 1e-6;
    default_value_ = 1e-6;
  }

  bool is_valid(double value) const override { return value > 0; }
};

}  // namespace velacli

#endif
