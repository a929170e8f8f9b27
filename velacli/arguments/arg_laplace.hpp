/*
 * Declares the laplace group so that each setting is both an entry added to the group and a typed
 * member. The constructor creates the settings through add and binds a reference to each, so code
 * holding an arg_laplace can reach them without a search by name or a cast.
 */
#ifndef VELACLI_ARGUMENTS_ARG_LAPLACE_HPP
#define VELACLI_ARGUMENTS_ARG_LAPLACE_HPP

// The laplace subtree: the mode, the Jacobian adjustment and the draws.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Draws from the normal approximation at a mode. */
class arg_laplace : public categorical_argument {
 public:
  arg_laplace()
      : categorical_argument("laplace", "Sample from a Laplace approximation"),
        mode(add<arg_single_string>(
            "mode",
            "A specification of a mode on the constrained scale for all model "
            "parameters, either in JSON or CSV format.",
            "", "")),
        jacobian(add<arg_single_bool>(
            "jacobian",
            "When true, include change-of-variables adjustment for "
            "constraining parameter transforms.",
            true)),
        draws(add<arg_single_int_nonneg>(
            "draws", "Number of draws from the laplace approximation", 1000)),
        calculate_lp(add<arg_single_bool>(
            "calculate_lp",
            "If true, calculate the log probability of the model at each "
            "draw.",
            true)) {}

  // C++ initializes members in the order of these declarations, not of the initializer list, so
  // moving one also changes the order of the add calls.
  arg_single_string& mode;
  arg_single_bool& jacobian;
  arg_single_int_nonneg& draws;
  arg_single_bool& calculate_lp;
};

}  // namespace velacli

#endif
