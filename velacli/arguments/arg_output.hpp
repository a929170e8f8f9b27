#ifndef VELACLI_ARGUMENTS_ARG_OUTPUT_HPP
#define VELACLI_ARGUMENTS_ARG_OUTPUT_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Output file names, progress and precision. */
class arg_output : public categorical_argument {
 public:
  arg_output();
};

}  // namespace velacli

#endif
