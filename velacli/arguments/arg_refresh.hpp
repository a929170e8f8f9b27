/*
 * Describes one integer leaf: the constructor fills in its texts and default, and is_valid sets
 * the accepted range.
 */
#ifndef VELACLI_ARGUMENTS_ARG_REFRESH_HPP
#define VELACLI_ARGUMENTS_ARG_REFRESH_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Iterations between progress lines; 0 silences progress. */
class arg_refresh : public singleton_argument<int> {
 public:
  arg_refresh() {
    name_ = "refresh";
    description_ = "Number of iterations between screen updates";
    validity_ = "0 <= refresh";
    // Help text and numbers are separate literals, so change all three together.
    default_text_ = "100";
    value_ = 100;
    default_value_ = 100;
  }

  bool is_valid(int value) const override { return value >= 0; }
};

}  // namespace velacli

#endif
