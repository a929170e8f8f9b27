#ifndef VELACLI_ARGUMENTS_ARG_TEST_HPP
#define VELACLI_ARGUMENTS_ARG_TEST_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The diagnostic test; the gradient test is the only one. */
class arg_test : public list_argument {
 public:
  arg_test();
};

}  // namespace velacli

#endif
