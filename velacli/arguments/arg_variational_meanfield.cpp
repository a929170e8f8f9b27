/*
 * Sets the name and help text of the mean-field choice.
 */
#include "velacli/arguments/arg_variational_meanfield.hpp"

namespace velacli {

arg_variational_meanfield::arg_variational_meanfield() {
  name_ = "meanfield";
  description_ = "mean-field approximation";
}

}  // namespace velacli
