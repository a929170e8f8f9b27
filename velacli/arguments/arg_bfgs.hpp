#ifndef VELACLI_ARGUMENTS_ARG_BFGS_HPP
#define VELACLI_ARGUMENTS_ARG_BFGS_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** BFGS with line search; its settings are shared by L-BFGS and Pathfinder. */
class arg_bfgs : public categorical_argument {
 public:
  arg_bfgs();
};

}  // namespace velacli

#endif
