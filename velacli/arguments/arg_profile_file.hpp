#ifndef VELACLI_ARGUMENTS_ARG_PROFILE_FILE_HPP
#define VELACLI_ARGUMENTS_ARG_PROFILE_FILE_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** Where the profile CSV goes when the model recorded profiles. */
class arg_profile_file : public singleton_argument<std::string> {
 public:
  arg_profile_file() {
    name_ = "profile_file";
    description_ = "File to store profiling information";
    validity_ = "Valid path and write access to the folder";
    default_text_ = "profile.csv";
    value_ = "profile.csv";
    default_value_ = "profile.csv";
  }
};

}  // namespace velacli

#endif
