/*
 * Defines the integer setting for output precision and accepts either a digit count or the marker
 * -1.
 */
#ifndef VELACLI_ARGUMENTS_ARG_OUTPUT_SIG_FIGS_HPP
#define VELACLI_ARGUMENTS_ARG_OUTPUT_SIG_FIGS_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** Output precision in significant digits; -1 keeps the streams' own 6. */
class arg_output_sig_figs : public singleton_argument<int> {
 public:
  arg_output_sig_figs() {
    name_ = "sig_figs";
    description_
        = "The number of significant figures used for the output CSV files.";
    validity_
        = "0 <= integer <= 18 or -1 to use the default number of significant "
          "figures";
    default_text_ = "-1";
    value_ = -1;
    default_value_ = -1;
  }

  // Accepts 0 to 18 and the default: 18 and -1 pass, 19 and -2 do not. The marker is read from
  // default_value_, so changing the default also changes which extra value passes.
  bool is_valid(int value) const override {
    return (value >= 0 && value <= 18) || value == default_value_;
  }
};

}  // namespace velacli

#endif
