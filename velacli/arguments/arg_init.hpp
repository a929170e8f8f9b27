#ifndef VELACLI_ARGUMENTS_ARG_INIT_HPP
#define VELACLI_ARGUMENTS_ARG_INIT_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/**
 * A radius for random initial values, or a file of initial values; the driver
 * decides which.
 */
class arg_init : public singleton_argument<std::string> {
 public:
  arg_init() {
    name_ = "init";
    description_
        = "Initialization method: \"x\" initializes randomly between [-x, x], "
          "\"0\" initializes to 0, anything else identifies a file of values";
    validity_ = "All";
    default_text_ = "\"2\"";
    value_ = "2";
    default_value_ = "2";
  }
};

}  // namespace velacli

#endif
