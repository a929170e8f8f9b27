#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_REAL_POS_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_REAL_POS_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** A positive real option; NaN fails the comparison and is rejected. */
class arg_single_real_pos : public singleton_argument<double> {
 public:
  arg_single_real_pos(const char* name, const char* description, double def) {
    name_ = name;
    description_ = description;
    validity_ = std::string("0 < ") + name;
    default_text_ = internal::to_string(def);
    value_ = def;
    default_value_ = def;
  }

  bool is_valid(double value) const override { return value > 0; }
};

}  // namespace velacli

#endif
