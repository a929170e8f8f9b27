#ifndef VELACLI_ARGUMENTS_ARG_HMC_HPP
#define VELACLI_ARGUMENTS_ARG_HMC_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Hamiltonian Monte Carlo settings. */
class arg_hmc : public categorical_argument {
 public:
  arg_hmc();
};

}  // namespace velacli

#endif
