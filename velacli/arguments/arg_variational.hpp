#ifndef VELACLI_ARGUMENTS_ARG_VARIATIONAL_HPP
#define VELACLI_ARGUMENTS_ARG_VARIATIONAL_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Automatic differentiation variational inference. */
class arg_variational : public categorical_argument {
 public:
  arg_variational();
};

}  // namespace velacli

#endif
