#ifndef VELACLI_ARGUMENTS_ARG_DIAGNOSE_HPP
#define VELACLI_ARGUMENTS_ARG_DIAGNOSE_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Model diagnostics. */
class arg_diagnose : public categorical_argument {
 public:
  arg_diagnose();
};

}  // namespace velacli

#endif
