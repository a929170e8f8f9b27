#ifndef VELACLI_ARGUMENTS_ARG_DIAG_E_HPP
#define VELACLI_ARGUMENTS_ARG_DIAG_E_HPP

#include "velacli/arguments/unvalued_argument.hpp"

namespace velacli {

/** A diagonal metric, adapted in warm-up. */
class arg_diag_e : public unvalued_argument {
 public:
  arg_diag_e() {
    name_ = "diag_e";
    description_ = "Euclidean manifold with diag metric";
  }
};

}  // namespace velacli

#endif
