/*
 * Defines the string setting that names the output file, output.csv unless changed.
 */
#ifndef VELACLI_ARGUMENTS_ARG_OUTPUT_FILE_HPP
#define VELACLI_ARGUMENTS_ARG_OUTPUT_FILE_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** Base name of the output CSV files. */
class arg_output_file : public singleton_argument<std::string> {
 public:
  arg_output_file() {
    name_ = "file";
    description_ = "Output file";
    validity_ = "Path to existing file";
    // The same name appears here as text and below as the value and its default, so change all
    // three together.
    default_text_ = "output.csv";
    value_ = "output.csv";
    default_value_ = "output.csv";
  }
};

}  // namespace velacli

#endif
