#ifndef VELACLI_ARGUMENTS_ARG_TEST_GRADIENT_HPP
#define VELACLI_ARGUMENTS_ARG_TEST_GRADIENT_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** The gradient test against finite differences. */
class arg_test_gradient : public categorical_argument {
 public:
  arg_test_gradient();
};

}  // namespace velacli

#endif
