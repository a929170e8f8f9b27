#ifndef VELACLI_ARGUMENTS_ARG_STATIC_HPP
#define VELACLI_ARGUMENTS_ARG_STATIC_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Static HMC: a fixed integration time. */
class arg_static : public categorical_argument {
 public:
  arg_static();
};

}  // namespace velacli

#endif
