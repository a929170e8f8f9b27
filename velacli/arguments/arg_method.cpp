/*
 * Builds the list of analysis methods, creating the whole settings group of each one up front,
 * whichever is later chosen, and preselects sample.
 */
#include "velacli/arguments/arg_method.hpp"

#include "velacli/arguments/arg_diagnose.hpp"
#include "velacli/arguments/arg_generate_quantities.hpp"
#include "velacli/arguments/arg_laplace.hpp"
#include "velacli/arguments/arg_log_prob.hpp"
#include "velacli/arguments/arg_optimize.hpp"
#include "velacli/arguments/arg_pathfinder.hpp"
#include "velacli/arguments/arg_sample.hpp"
#include "velacli/arguments/arg_variational.hpp"

namespace velacli {

arg_method::arg_method() {
  name_ = "method";
  description_ = "Analysis method (Note that method= is optional)";
  // The push order gives each method its position: sample is 0, optimize 1, and so on to laplace
  // at 7.
  values_.push_back(new arg_sample());
  values_.push_back(new arg_optimize());
  values_.push_back(new arg_variational());
  values_.push_back(new arg_diagnose());
  values_.push_back(new arg_generate_quantities());
  values_.push_back(new arg_pathfinder());
  values_.push_back(new arg_log_prob());
  values_.push_back(new arg_laplace());
  // A method inserted ahead of sample would make 0 select that one instead.
  cursor_ = 0;
  default_cursor_ = 0;
}

}  // namespace velacli
