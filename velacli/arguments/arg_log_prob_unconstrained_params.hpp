/*
 * Defines the string setting that names a file of unconstrained parameter values, with no file
 * chosen by default.
 */
#ifndef VELACLI_ARGUMENTS_ARG_LOG_PROB_UNCONSTRAINED_PARAMS_HPP
#define VELACLI_ARGUMENTS_ARG_LOG_PROB_UNCONSTRAINED_PARAMS_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** Parameter values on the unconstrained scale for log_prob. */
class arg_log_prob_unconstrained_params
    : public singleton_argument<std::string> {
 public:
  arg_log_prob_unconstrained_params() {
    name_ = "unconstrained_params";
    description_
        = "Input file (JSON or R dump) of parameter values on unconstrained "
          "scale";
    // Describes the expected value; with no is_valid here, the base class's rule applies.
    validity_ = "Path to existing file";
    default_text_ = "\"\"";
    value_ = "";
    default_value_ = "";
  }
};

}  // namespace velacli

#endif
