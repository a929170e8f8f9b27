#ifndef VELACLI_ARGUMENTS_ARG_ENGINE_HPP
#define VELACLI_ARGUMENTS_ARG_ENGINE_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The HMC engine: static or NUTS (the default). */
class arg_engine : public list_argument {
 public:
  arg_engine();
};

}  // namespace velacli

#endif
