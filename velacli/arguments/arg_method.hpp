#ifndef VELACLI_ARGUMENTS_ARG_METHOD_HPP
#define VELACLI_ARGUMENTS_ARG_METHOD_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The method of the run; sample is the default. */
class arg_method : public list_argument {
 public:
  arg_method();
};

}  // namespace velacli

#endif
