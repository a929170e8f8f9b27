/*
 * Builds the metric choice from the unit, diagonal and dense groups, in that order.
 */
#include "velacli/arguments/arg_metric.hpp"

#include "velacli/arguments/arg_dense_e.hpp"
#include "velacli/arguments/arg_diag_e.hpp"
#include "velacli/arguments/arg_unit_e.hpp"

namespace velacli {

arg_metric::arg_metric() {
  name_ = "metric";
  description_ = "Geometry of base manifold";
  values_.push_back(new arg_unit_e());
  values_.push_back(new arg_diag_e());
  values_.push_back(new arg_dense_e());
  // Position 1 is arg_diag_e; both cursors must move if the order changes.
  cursor_ = 1;
  default_cursor_ = 1;
}

}  // namespace velacli
