/*
 * Builds the engine choice from the static and NUTS groups and preselects NUTS.
 */
#include "velacli/arguments/arg_engine.hpp"

#include "velacli/arguments/arg_nuts.hpp"
#include "velacli/arguments/arg_static.hpp"

namespace velacli {

arg_engine::arg_engine() {
  name_ = "engine";
  description_ = "Engine for Hamiltonian Monte Carlo";
  values_.push_back(new arg_static());
  values_.push_back(new arg_nuts());
  // Position 1 is arg_nuts, because values_ counts from 0.
  cursor_ = 1;
  default_cursor_ = 1;
}

}  // namespace velacli
