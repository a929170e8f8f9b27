/*
 * Defines the integer setting for the L-BFGS history length, 5 unless changed, and limits it to
 * positive values.
 */
#ifndef VELACLI_ARGUMENTS_ARG_HISTORY_SIZE_HPP
#define VELACLI_ARGUMENTS_ARG_HISTORY_SIZE_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Number of correction pairs kept by L-BFGS. */
class arg_history_size : public singleton_argument<int> {
 public:
  arg_history_size() {
    name_ = "history_size";
    description_ = "Amount of history to keep for L-BFGS";
    validity_ = "0 < history_size";
    default_text_ = "5";
    value_ = 5;
    default_value_ = 5;
  }

  // Must agree with validity_: 1 is the smallest accepted value, 0 is refused.
  bool is_valid(int value) const override { return value > 0; }
};

}  // namespace velacli

#endif
