#ifndef VELACLI_ARGUMENTS_ARG_VARIATIONAL_MEANFIELD_HPP
#define VELACLI_ARGUMENTS_ARG_VARIATIONAL_MEANFIELD_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** The mean-field Gaussian family; no settings. */
class arg_variational_meanfield : public categorical_argument {
 public:
  arg_variational_meanfield();
};

}  // namespace velacli

#endif
