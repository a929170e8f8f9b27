/*
 * Describes the real-valued "error" leaf, a threshold that starts at 1e-6 and must stay above
 * zero.
 */
#ifndef VELACLI_ARGUMENTS_ARG_TEST_GRAD_ERR_HPP
#define VELACLI_ARGUMENTS_ARG_TEST_GRAD_ERR_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Largest accepted gradient error; NaN is rejected. */
class arg_test_grad_err : public singleton_argument<double> {
 public:
  arg_test_grad_err() {
    name_ = "error";
    description_ = "Error threshold";
    validity_ = "0 < error";
    // This text repeats the number below, so the two must change together.
    default_text_ = "1e-6";
    value_ = 1e-6;
    default_value_ = 1e-6;
  }

  bool is_valid(double value) const override { return value > 0; }
};

}  // namespace velacli

#endif
