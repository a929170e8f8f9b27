/*
 * Supplies the name and help text of the unit-metric choice and leaves all behaviour to the base
 * class.
 */
#ifndef VELACLI_ARGUMENTS_ARG_UNIT_E_HPP
#define VELACLI_ARGUMENTS_ARG_UNIT_E_HPP

#include "velacli/arguments/unvalued_argument.hpp"

namespace velacli {

/** The unit (identity) metric. */
class arg_unit_e : public unvalued_argument {
 public:
  arg_unit_e() {
    name_ = "unit_e";
    description_ = "Euclidean manifold with unit metric";
  }
};

}  // namespace velacli

#endif
