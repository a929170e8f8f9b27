#ifndef VELACLI_ARGUMENTS_ARG_DIAGNOSE_HPP
#define VELACLI_ARGUMENTS_ARG_DIAGNOSE_HPP

// The diagnose subtree: the gradient test with its finite-difference step
// and error bound.

#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/list_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Step of the finite differences; NaN is rejected. */
class arg_test_grad_eps : public real_argument {
 public:
  arg_test_grad_eps()
      : real_argument("epsilon", "Finite difference step size", "0 < epsilon",
                      "1e-6", 1e-6) {}

  bool is_valid(double value) const override { return value > 0; }
};

/** Largest accepted gradient error; NaN is rejected. */
class arg_test_grad_err : public real_argument {
 public:
  arg_test_grad_err()
      : real_argument("error", "Error threshold", "0 < error", "1e-6", 1e-6) {
  }

  bool is_valid(double value) const override { return value > 0; }
};

/** The gradient test against finite differences. */
class arg_test_gradient : public categorical_argument {
 public:
  arg_test_gradient()
      : categorical_argument("gradient",
                             "Check model gradient against finite "
                             "differences"),
        epsilon(add<arg_test_grad_eps>()),
        error(add<arg_test_grad_err>()) {}

  arg_test_grad_eps& epsilon;
  arg_test_grad_err& error;
};

/** The diagnostic test; the gradient test is the only one. */
class arg_test : public list_argument {
 public:
  arg_test()
      : list_argument("test", "Diagnostic test"),
        gradient(add<arg_test_gradient>()) {
    cursor_ = default_cursor_ = 0;
  }

  arg_test_gradient& gradient;
};

/** Model diagnostics. */
class arg_diagnose : public categorical_argument {
 public:
  arg_diagnose()
      : categorical_argument("diagnose", "Model diagnostics"),
        test(add<arg_test>()) {}

  arg_test& test;
};

}  // namespace velacli

#endif
