/*
 * Builds the hmc group: the engine and metric choices, each a list with its own default, followed
 * by the metric file and the step size settings.
 */
#include "velacli/arguments/arg_hmc.hpp"

#include "velacli/arguments/arg_engine.hpp"
#include "velacli/arguments/arg_metric.hpp"
#include "velacli/arguments/arg_single_real_bounded.hpp"
#include "velacli/arguments/arg_single_real_pos.hpp"
#include "velacli/arguments/arg_single_string.hpp"

namespace velacli {

arg_hmc::arg_hmc() {
  name_ = "hmc";
  description_ = "Hamiltonian Monte Carlo";
  subarguments_.push_back(new arg_engine());
  subarguments_.push_back(new arg_metric());
  subarguments_.push_back(new arg_single_string(
      "metric_file", "Input file with precomputed Euclidean metric", "", ""));
  // The step size must be positive and starts at 1, unlike the jitter below, which may be 0.
  subarguments_.push_back(new arg_single_real_pos(
      "stepsize", "Step size for discrete evolution", 1));
  subarguments_.push_back(new arg_single_real_bounded(
      "stepsize_jitter", "Uniformly random jitter of the stepsize, in percent",
      0, 0, 1));
}

}  // namespace velacli
