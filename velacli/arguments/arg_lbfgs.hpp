#ifndef VELACLI_ARGUMENTS_ARG_LBFGS_HPP
#define VELACLI_ARGUMENTS_ARG_LBFGS_HPP

#include "velacli/arguments/arg_bfgs.hpp"

namespace velacli {

/** L-BFGS: the BFGS settings and the history size. */
class arg_lbfgs : public arg_bfgs {
 public:
  arg_lbfgs();
};

}  // namespace velacli

#endif
