#ifndef VELACLI_ARGUMENTS_ARG_LAPLACE_HPP
#define VELACLI_ARGUMENTS_ARG_LAPLACE_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Draws from the normal approximation at a mode. */
class arg_laplace : public categorical_argument {
 public:
  arg_laplace();
};

}  // namespace velacli

#endif
