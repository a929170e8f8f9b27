#ifndef VELACLI_ARGUMENTS_ARG_DATA_HPP
#define VELACLI_ARGUMENTS_ARG_DATA_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Where the input data come from. */
class arg_data : public categorical_argument {
 public:
  arg_data();
};

}  // namespace velacli

#endif
