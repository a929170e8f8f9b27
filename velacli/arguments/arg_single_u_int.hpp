#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_U_INT_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_U_INT_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/**
 * An unsigned option. The conversion refuses negative text, so every
 * converted value is valid.
 */
class arg_single_u_int : public singleton_argument<unsigned int> {
 public:
  arg_single_u_int(const char* name, const char* description,
                   unsigned int def) {
    name_ = name;
    description_ = description;
    validity_ = std::string("0 <= ") + name;
    default_text_ = std::to_string(def);
    value_ = def;
    default_value_ = def;
  }
};

}  // namespace velacli

#endif
