#ifndef VELACLI_ARGUMENTS_ARG_NUM_THREADS_HPP
#define VELACLI_ARGUMENTS_ARG_NUM_THREADS_HPP

#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** This build runs the scheduler on one thread, so only 1 is accepted. */
class arg_num_threads : public singleton_argument<int> {
 public:
  arg_num_threads() {
    name_ = "num_threads";
    description_
        = "Number of threads available to the program. To use this argument, "
          "re-compile this model with VELA_THREADS=true.";
    validity_ = "num_threads == 1";
    default_text_ = "1";
    value_ = 1;
    default_value_ = 1;
  }

  bool is_valid(int value) const override { return value == 1; }
};

}  // namespace velacli

#endif
