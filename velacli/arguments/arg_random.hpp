#ifndef VELACLI_ARGUMENTS_ARG_RANDOM_HPP
#define VELACLI_ARGUMENTS_ARG_RANDOM_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Random number configuration: the seed. */
class arg_random : public categorical_argument {
 public:
  arg_random();
};

}  // namespace velacli

#endif
