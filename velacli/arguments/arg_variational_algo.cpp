/*
 * Offers the two variational families as the values of a list argument.
 */
#include "velacli/arguments/arg_variational_algo.hpp"

#include "velacli/arguments/arg_variational_fullrank.hpp"
#include "velacli/arguments/arg_variational_meanfield.hpp"

namespace velacli {

arg_variational_algo::arg_variational_algo() {
  name_ = "algorithm";
  description_ = "Variational inference algorithm";
  values_.push_back(new arg_variational_meanfield());
  values_.push_back(new arg_variational_fullrank());
  // Index 0 is the first value pushed above, meanfield; keep the indices in step with that order.
  cursor_ = 0;
  default_cursor_ = 0;
}

}  // namespace velacli
