#ifndef VELACLI_ARGUMENTS_ARG_DATA_FILE_HPP
#define VELACLI_ARGUMENTS_ARG_DATA_FILE_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** The data file; an empty name means no data. */
class arg_data_file : public singleton_argument<std::string> {
 public:
  arg_data_file() {
    name_ = "file";
    description_ = "Input data file";
    validity_ = "Path to existing file";
    default_text_ = "\"\"";
    value_ = "";
    default_value_ = "";
  }
};

}  // namespace velacli

#endif
