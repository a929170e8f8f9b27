#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_BOOL_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_BOOL_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** A boolean option; every value converts to a valid one. */
class arg_single_bool : public singleton_argument<bool> {
 public:
  arg_single_bool(const char* name, const char* description, bool def) {
    name_ = name;
    description_ = description;
    validity_ = "[0, 1, false, true]";
    default_text_ = def ? "true" : "false";
    value_ = def;
    default_value_ = def;
  }
};

}  // namespace velacli

#endif
