/*
 * Declares the pathfinder group as an extension of the L-BFGS one, so the line search, tolerance
 * and history settings are inherited members. The constructor passes its own name up the chain,
 * the base classes add their settings first, and the ones declared here follow. Each is reachable
 * as a typed reference.
 */
#ifndef VELACLI_ARGUMENTS_ARG_PATHFINDER_HPP
#define VELACLI_ARGUMENTS_ARG_PATHFINDER_HPP

// The pathfinder subtree: the L-BFGS settings, then the path, draw and
// resampling settings.

#include "velacli/arguments/arg_optimize.hpp"
#include "velacli/arguments/arg_single.hpp"

namespace velacli {

/**
 * Pathfinder: the L-BFGS settings, then the path, draw and resampling
 * settings.
 */
class arg_pathfinder : public arg_lbfgs {
 public:
  // Uses the protected arg_lbfgs constructor, which hands the name through arg_bfgs to
  // categorical_argument. The group is thus named pathfinder from the start, and init_alpha
  // through tol_param and history_size come before num_psis_draws.
  arg_pathfinder()
      : arg_lbfgs("pathfinder", "Pathfinder algorithm"),
        num_psis_draws(add<arg_single_int_pos>(
            "num_psis_draws", "Number of draws from PSIS sample", 1000)),
        num_paths(add<arg_single_int_pos>(
            "num_paths", "Number of single pathfinders", 4)),
        save_single_paths(add<arg_single_bool>(
            "save_single_paths", "Output single-path pathfinder draws as CSV",
            false)),
        psis_resample(add<arg_single_bool>(
            "psis_resample",
            "If true, perform psis resampling on samples returned from "
            "individual pathfinders. If false, returns num_paths * num_draws "
            "samples",
            true)),
        // Two blanks after "only", as the help has always read.
        calculate_lp(add<arg_single_bool>(
            "calculate_lp",
            "If true, individual pathfinders lp calculations are calculated "
            "and returned with the output. If false, each pathfinder will "
            "only  calculate the lp values needed for the elbo calculation. "
            "If false, psis resampling cannot be performed and the algorithm "
            "returns num_paths * num_draws samples. The output will still "
            "contain any lp values used when calculating ELBO scores within "
            "LBFGS iterations.",
            true)),
        max_lbfgs_iters(add<arg_single_int_pos>(
            "max_lbfgs_iters", "Maximum number of LBFGS iterations", 1000)),
        num_draws(add<arg_single_int_pos>(
            "num_draws", "Number of approximate posterior draws", 1000)),
        num_elbo_draws(add<arg_single_int_pos>(
            "num_elbo_draws", "Number of Monte Carlo draws to evaluate ELBO",
            25)) {}

  // The declaration order sets the order of the add calls, whatever the initializer list says.
  arg_single_int_pos& num_psis_draws;
  arg_single_int_pos& num_paths;
  arg_single_bool& save_single_paths;
  // Resampling also depends on calculate_lp: by the help text, it cannot be done when that is
  // false, even if this is true.
  arg_single_bool& psis_resample;
  arg_single_bool& calculate_lp;
  arg_single_int_pos& max_lbfgs_iters;
  // Counts draws per path, so the total before resampling is this times num_paths, 4000 with the
  // defaults.
  arg_single_int_pos& num_draws;
  arg_single_int_pos& num_elbo_draws;
};

}  // namespace velacli

#endif
