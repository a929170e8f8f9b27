/*
 * Builds the warm-up adaptation group by filling the inherited name, description and subargument
 * list in the constructor. The switch comes first, then the step size settings, the three interval
 * widths and the metric output flag, each entry carrying its own default.
 */
#include "velacli/arguments/arg_adapt.hpp"

#include <cmath>

#include "velacli/arguments/arg_single_bool.hpp"
#include "velacli/arguments/arg_single_real_bounded.hpp"
#include "velacli/arguments/arg_single_real_pos.hpp"
#include "velacli/arguments/arg_single_u_int.hpp"

namespace velacli {

arg_adapt::arg_adapt() {
  name_ = "adapt";
  description_ = "Warmup Adaptation";
  subarguments_.push_back(
      new arg_single_bool("engaged", "Adaptation engaged?", true));
  subarguments_.push_back(new arg_single_real_pos(
      "gamma", "Adaptation regularization scale", 0.05));
  // The largest double below 1: a target acceptance of exactly 1 would
  // drive the step size to zero.
  subarguments_.push_back(new arg_single_real_bounded(
      "delta", "Adaptation target acceptance statistic", 0.8, 0.1,
      std::nextafter(1.0, 0.0)));
  subarguments_.push_back(new arg_single_real_pos(
      "kappa", "Adaptation relaxation exponent", 0.75));
  subarguments_.push_back(
      new arg_single_real_pos("t0", "Adaptation iteration offset", 10));
  // By default the two fast intervals take 75 + 50 = 125 iterations and the first slow window 25,
  // so one pass through all three needs 150.
  subarguments_.push_back(new arg_single_u_int(
      "init_buffer", "Width of initial fast adaptation interval", 75));
  subarguments_.push_back(new arg_single_u_int(
      "term_buffer", "Width of final fast adaptation interval", 50));
  subarguments_.push_back(new arg_single_u_int(
      "window", "Initial width of slow adaptation interval", 25));
  subarguments_.push_back(
      new arg_single_bool("save_metric", "Save metric as JSON?", false));
}

}  // namespace velacli
