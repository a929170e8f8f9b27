#ifndef VELACLI_ARGUMENTS_ARG_OPTIMIZE_HPP
#define VELACLI_ARGUMENTS_ARG_OPTIMIZE_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Point estimation: a mode of the log density. */
class arg_optimize : public categorical_argument {
 public:
  arg_optimize();
};

}  // namespace velacli

#endif
