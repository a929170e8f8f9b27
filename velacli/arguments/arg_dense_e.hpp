#ifndef VELACLI_ARGUMENTS_ARG_DENSE_E_HPP
#define VELACLI_ARGUMENTS_ARG_DENSE_E_HPP

#include "velacli/arguments/unvalued_argument.hpp"

namespace velacli {

/** A dense metric, adapted in warm-up. */
class arg_dense_e : public unvalued_argument {
 public:
  arg_dense_e() {
    name_ = "dense_e";
    description_ = "Euclidean manifold with dense metric";
  }
};

}  // namespace velacli

#endif
