#ifndef VELACLI_ARGUMENTS_ARG_OPTIMIZE_ALGO_HPP
#define VELACLI_ARGUMENTS_ARG_OPTIMIZE_ALGO_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The optimizer: BFGS, L-BFGS (the default) or Newton. */
class arg_optimize_algo : public list_argument {
 public:
  arg_optimize_algo();
};

}  // namespace velacli

#endif
