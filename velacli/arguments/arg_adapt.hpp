#ifndef VELACLI_ARGUMENTS_ARG_ADAPT_HPP
#define VELACLI_ARGUMENTS_ARG_ADAPT_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Warm-up adaptation of the step size and the metric. */
class arg_adapt : public categorical_argument {
 public:
  arg_adapt();
};

}  // namespace velacli

#endif
