#ifndef VELACLI_ARGUMENTS_ARG_SAMPLE_ALGO_HPP
#define VELACLI_ARGUMENTS_ARG_SAMPLE_ALGO_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The sampling algorithm: HMC (the default) or fixed parameters. */
class arg_sample_algo : public list_argument {
 public:
  arg_sample_algo();
};

}  // namespace velacli

#endif
