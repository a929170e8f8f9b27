#ifndef VELACLI_ARGUMENTS_ARG_NUTS_HPP
#define VELACLI_ARGUMENTS_ARG_NUTS_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** The No-U-Turn sampler and its tree depth. */
class arg_nuts : public categorical_argument {
 public:
  arg_nuts();
};

}  // namespace velacli

#endif
