#ifndef VELACLI_ARGUMENTS_ARG_VARIATIONAL_FULLRANK_HPP
#define VELACLI_ARGUMENTS_ARG_VARIATIONAL_FULLRANK_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** The full-rank Gaussian family; no settings. */
class arg_variational_fullrank : public categorical_argument {
 public:
  arg_variational_fullrank();
};

}  // namespace velacli

#endif
