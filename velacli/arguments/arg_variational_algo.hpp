#ifndef VELACLI_ARGUMENTS_ARG_VARIATIONAL_ALGO_HPP
#define VELACLI_ARGUMENTS_ARG_VARIATIONAL_ALGO_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The variational family: mean-field (the default) or full-rank. */
class arg_variational_algo : public list_argument {
 public:
  arg_variational_algo();
};

}  // namespace velacli

#endif
