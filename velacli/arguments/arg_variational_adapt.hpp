#ifndef VELACLI_ARGUMENTS_ARG_VARIATIONAL_ADAPT_HPP
#define VELACLI_ARGUMENTS_ARG_VARIATIONAL_ADAPT_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Adaptation of the ADVI step-size scale eta. */
class arg_variational_adapt : public categorical_argument {
 public:
  arg_variational_adapt();
};

}  // namespace velacli

#endif
