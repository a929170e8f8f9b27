#ifndef VELACLI_ARGUMENTS_ARG_FIXED_PARAM_HPP
#define VELACLI_ARGUMENTS_ARG_FIXED_PARAM_HPP

#include "velacli/arguments/unvalued_argument.hpp"

namespace velacli {

/** Keeps the parameters at their initial values. */
class arg_fixed_param : public unvalued_argument {
 public:
  arg_fixed_param() {
    name_ = "fixed_param";
    description_ = "Fixed Parameter Sampler";
  }
};

}  // namespace velacli

#endif
