#ifndef VELACLI_ARGUMENTS_ARG_NEWTON_HPP
#define VELACLI_ARGUMENTS_ARG_NEWTON_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Newton's method; it has no settings. */
class arg_newton : public categorical_argument {
 public:
  arg_newton();
};

}  // namespace velacli

#endif
