#ifndef VELACLI_ARGUMENTS_ARG_LOG_PROB_HPP
#define VELACLI_ARGUMENTS_ARG_LOG_PROB_HPP

// The log_prob subtree: the files of parameter values, on either scale, and
// the Jacobian adjustment.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Parameter values on the unconstrained scale for log_prob. */
class arg_log_prob_unconstrained_params : public string_argument {
 public:
  arg_log_prob_unconstrained_params()
      : string_argument("unconstrained_params",
                        "Input file (JSON or R dump) of parameter values on "
                        "unconstrained scale",
                        "Path to existing file", "\"\"", "") {}
};

/** Parameter values on the constrained scale for log_prob. */
class arg_log_prob_constrained_params : public string_argument {
 public:
  arg_log_prob_constrained_params()
      : string_argument("constrained_params",
                        "Input file (JSON or R dump) of parameter values on "
                        "constrained scale",
                        "Path to existing file", "\"\"", "") {}
};

/** The log density and its gradient at given parameter values. */
class arg_log_prob : public categorical_argument {
 public:
  arg_log_prob()
      : categorical_argument("log_prob",
                             "Return the log density up to a constant and its "
                             "gradients, given supplied parameters"),
        unconstrained_params(add<arg_log_prob_unconstrained_params>()),
        constrained_params(add<arg_log_prob_constrained_params>()),
        jacobian(add<arg_single_bool>(
            "jacobian",
            "When true, include change-of-variables adjustment for "
            "constraining parameter transforms",
            true)) {}

  arg_log_prob_unconstrained_params& unconstrained_params;
  arg_log_prob_constrained_params& constrained_params;
  arg_single_bool& jacobian;
};

}  // namespace velacli

#endif
