/*
 * Builds the pathfinder group on top of the settings that the arg_lbfgs constructor has already
 * added, then appends those for paths, draws and resampling.
 */
#include "velacli/arguments/arg_pathfinder.hpp"

#include "velacli/arguments/arg_single_bool.hpp"
#include "velacli/arguments/arg_single_int_pos.hpp"

namespace velacli {

arg_pathfinder::arg_pathfinder() {
  // Replaces the name that arg_lbfgs set, so the group appears as pathfinder although it is
  // derived from lbfgs.
  name_ = "pathfinder";
  description_ = "Pathfinder algorithm";
  subarguments_.push_back(new arg_single_int_pos(
      "num_psis_draws", "Number of draws from PSIS sample", 1000));
  // With the defaults, 4 paths of 1000 draws give 4000 draws in all, from which the resampling
  // takes num_psis_draws, 1000.
  subarguments_.push_back(
      new arg_single_int_pos("num_paths", "Number of single pathfinders", 4));
  subarguments_.push_back(new arg_single_bool(
      "save_single_paths", "Output single-path pathfinder draws as CSV",
      false));
  // By its help text, switching this off returns all 4 * 1000 = 4000 default draws.
  subarguments_.push_back(new arg_single_bool(
      "psis_resample",
      "If true, perform psis resampling on samples returned from individual "
      "pathfinders. If false, returns num_paths * num_draws samples",
      true));
  // Two blanks after "only", as the help has always read.
  subarguments_.push_back(new arg_single_bool(
      "calculate_lp",
      "If true, individual pathfinders lp calculations are calculated and "
      "returned with the output. If false, each pathfinder will only  "
      "calculate the lp values needed for the elbo calculation. If false, "
      "psis resampling cannot be performed and the algorithm returns "
      "num_paths * num_draws samples. The output will still contain any lp "
      "values used when calculating ELBO scores within LBFGS iterations.",
      true));
  // A limit of its own, separate from the iter setting of arg_optimize, which starts at 2000.
  subarguments_.push_back(new arg_single_int_pos(
      "max_lbfgs_iters", "Maximum number of LBFGS iterations", 1000));
  subarguments_.push_back(new arg_single_int_pos(
      "num_draws", "Number of approximate posterior draws", 1000));
  // Separate from num_draws: these draws serve the ELBO estimate.
  subarguments_.push_back(new arg_single_int_pos(
      "num_elbo_draws", "Number of Monte Carlo draws to evaluate ELBO", 25));
}

}  // namespace velacli
