/*
 * Provides a reusable integer leaf whose name, description and default come from the caller, while
 * the positivity rule is fixed here.
 */
#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_INT_POS_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_INT_POS_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** A positive integer option. */
class arg_single_int_pos : public singleton_argument<int> {
 public:
  arg_single_int_pos(const char* name, const char* description, int def) {
    name_ = name;
    description_ = description;
    // For the name "thin" this gives "0 < thin".
    validity_ = std::string("0 < ") + name;
    default_text_ = std::to_string(def);
    value_ = def;
    // The default is stored without a call to is_valid.
    default_value_ = def;
  }

  bool is_valid(int value) const override { return value > 0; }
};

}  // namespace velacli

#endif
