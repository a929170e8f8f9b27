#ifndef VELACLI_ARGUMENTS_ARG_ID_HPP
#define VELACLI_ARGUMENTS_ARG_ID_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** The process id, also the first chain id. */
class arg_id : public singleton_argument<int> {
 public:
  arg_id() {
    name_ = "id";
    description_ = "Unique process identifier";
    validity_ = "id >= 0";
    default_text_ = "1";
    value_ = 1;
    default_value_ = 1;
  }

  bool is_valid(int value) const override { return value >= 0; }
};

}  // namespace velacli

#endif
