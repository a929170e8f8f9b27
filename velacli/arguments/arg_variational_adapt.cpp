/*
 * Fills the adaptation group with an on/off switch, on by default, and an iteration count of 50;
 * the base class parses, prints and frees both.
 */
#include "velacli/arguments/arg_variational_adapt.hpp"

#include "velacli/arguments/arg_single_bool.hpp"
#include "velacli/arguments/arg_single_int_pos.hpp"

namespace velacli {

arg_variational_adapt::arg_variational_adapt() {
  name_ = "adapt";
  description_ = "Eta Adaptation for Variational Inference";
  subarguments_.push_back(
      new arg_single_bool("engaged", "Boolean flag for eta adaptation.", true));
  subarguments_.push_back(new arg_single_int_pos(
      "iter", "Number of iterations for eta adaptation.", 50));
}

}  // namespace velacli
