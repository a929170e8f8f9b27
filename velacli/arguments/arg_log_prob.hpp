#ifndef VELACLI_ARGUMENTS_ARG_LOG_PROB_HPP
#define VELACLI_ARGUMENTS_ARG_LOG_PROB_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** The log density and its gradient at given parameter values. */
class arg_log_prob : public categorical_argument {
 public:
  arg_log_prob();
};

}  // namespace velacli

#endif
