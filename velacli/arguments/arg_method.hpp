/*
 * Declares the method list with a typed reference to each choice. The constructor adds all the
 * groups, then sets the cursor to the default one. A setting can then be reached by a path such as
 * optimize.algorithm.lbfgs, with its type known at compile time.
 */
#ifndef VELACLI_ARGUMENTS_ARG_METHOD_HPP
#define VELACLI_ARGUMENTS_ARG_METHOD_HPP

// The method list, the first top-level argument: one choice per method,
// each with its subtree.

#include "velacli/arguments/arg_diagnose.hpp"
#include "velacli/arguments/arg_generate_quantities.hpp"
#include "velacli/arguments/arg_laplace.hpp"
#include "velacli/arguments/arg_log_prob.hpp"
#include "velacli/arguments/arg_optimize.hpp"
#include "velacli/arguments/arg_pathfinder.hpp"
#include "velacli/arguments/arg_sample.hpp"
#include "velacli/arguments/arg_variational.hpp"
#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The method of the run; sample is the default. */
class arg_method : public list_argument {
 public:
  arg_method()
      : list_argument("method",
                      "Analysis method (Note that method= is optional)"),
        sample(add<arg_sample>()),
        optimize(add<arg_optimize>()),
        variational(add<arg_variational>()),
        diagnose(add<arg_diagnose>()),
        generate_quantities(add<arg_generate_quantities>()),
        pathfinder(add<arg_pathfinder>()),
        log_prob(add<arg_log_prob>()),
        laplace(add<arg_laplace>()) {
    // Sets default_cursor_ first and copies it to cursor_, so both start at sample, the first
    // choice added.
    cursor_ = default_cursor_ = 0;
  }

  // Members are initialized in this order, so it also decides the order of the add calls. Keep
  // sample first, or index 0 no longer means it.
  arg_sample& sample;
  arg_optimize& optimize;
  arg_variational& variational;
  arg_diagnose& diagnose;
  arg_generate_quantities& generate_quantities;
  arg_pathfinder& pathfinder;
  arg_log_prob& log_prob;
  arg_laplace& laplace;
};

}  // namespace velacli

#endif
