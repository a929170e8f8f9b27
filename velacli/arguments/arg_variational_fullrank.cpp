/*
 * Sets the name and help text of the full-rank choice.
 */
#include "velacli/arguments/arg_variational_fullrank.hpp"

namespace velacli {

arg_variational_fullrank::arg_variational_fullrank() {
  name_ = "fullrank";
  description_ = "full-rank covariance";
}

}  // namespace velacli
