/*
 * Builds the variational group by filling the inherited member list with settings, their help
 * texts and their defaults. Parsing, printing and help in the base class walk that list, so the
 * order here is the order users see.
 */
#include "velacli/arguments/arg_variational.hpp"

#include "velacli/arguments/arg_single_int_pos.hpp"
#include "velacli/arguments/arg_single_real_pos.hpp"
#include "velacli/arguments/arg_variational_adapt.hpp"
#include "velacli/arguments/arg_variational_algo.hpp"

namespace velacli {

arg_variational::arg_variational() {
  name_ = "variational";
  description_ = "Variational inference";
  // Each node is created with new because the base destructor deletes every entry of the list; a
  // node must not be shared with another group.
  subarguments_.push_back(new arg_variational_algo());
  subarguments_.push_back(new arg_single_int_pos(
      "iter", "Maximum number of ADVI iterations.", 10000));
  subarguments_.push_back(new arg_single_int_pos(
      "grad_samples", "Number of Monte Carlo draws for computing the gradient.",
      1));
  subarguments_.push_back(new arg_single_int_pos(
      "elbo_samples", "Number of Monte Carlo draws for estimate of ELBO.",
      100));
  subarguments_.push_back(
      new arg_single_real_pos("eta", "Stepsize scaling parameter.", 1));
  // This nested group has its own "iter", separate from the one above; tokens after "adapt" reach
  // the nested one first.
  subarguments_.push_back(new arg_variational_adapt());
  subarguments_.push_back(new arg_single_real_pos(
      "tol_rel_obj", "Relative tolerance parameter for convergence.", 0.01));
  subarguments_.push_back(new arg_single_int_pos(
      "eval_elbo", "Number of iterations between ELBO evaluations", 100));
  subarguments_.push_back(new arg_single_int_pos(
      "output_samples",
      "Number of approximate posterior output draws to save.", 1000));
}

}  // namespace velacli
