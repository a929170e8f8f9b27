#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_STRING_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_STRING_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** A text option; every text, the empty one included, is accepted. */
class arg_single_string : public singleton_argument<std::string> {
 public:
  arg_single_string(const char* name, const char* description,
                    const std::string& def, const std::string& default_text) {
    name_ = name;
    description_ = description;
    default_text_ = default_text;
    value_ = def;
    default_value_ = def;
  }
};

}  // namespace velacli

#endif
