#ifndef VELACLI_ARGUMENTS_ARG_DIAGNOSTIC_FILE_HPP
#define VELACLI_ARGUMENTS_ARG_DIAGNOSTIC_FILE_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** Base name of the diagnostic files; empty for none. */
class arg_diagnostic_file : public singleton_argument<std::string> {
 public:
  arg_diagnostic_file() {
    name_ = "diagnostic_file";
    description_ = "Auxiliary output file for diagnostic information";
    validity_ = "Path to existing file";
    default_text_ = "\"\"";
    value_ = "";
    default_value_ = "";
  }
};

}  // namespace velacli

#endif
