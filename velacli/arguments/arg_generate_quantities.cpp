/*
 * Builds the generate_quantities group: first the fitted_params file name, then num_chains, which
 * must be positive and starts at 1.
 */
#include "velacli/arguments/arg_generate_quantities.hpp"

#include "velacli/arguments/arg_generate_quantities_fitted_params.hpp"
#include "velacli/arguments/arg_single_int_pos.hpp"

namespace velacli {

arg_generate_quantities::arg_generate_quantities() {
  name_ = "generate_quantities";
  description_ = "Generate quantities of interest";
  // The push order fixes each setting's position in subarguments_.
  subarguments_.push_back(new arg_generate_quantities_fitted_params());
  subarguments_.push_back(
      new arg_single_int_pos("num_chains", "Number of chains", 1));
}

}  // namespace velacli
