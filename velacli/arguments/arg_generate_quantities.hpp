#ifndef VELACLI_ARGUMENTS_ARG_GENERATE_QUANTITIES_HPP
#define VELACLI_ARGUMENTS_ARG_GENERATE_QUANTITIES_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Generated quantities for the draws of an earlier run. */
class arg_generate_quantities : public categorical_argument {
 public:
  arg_generate_quantities();
};

}  // namespace velacli

#endif
