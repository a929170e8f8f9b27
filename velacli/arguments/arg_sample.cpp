/*
 * Assembles the sampling branch of the argument tree: iteration counts, warm-up saving and
 * thinning, then the nested adaptation and algorithm groups, then the chain count. The push order
 * fixes each entry's position in subarguments_.
 */
#include "velacli/arguments/arg_sample.hpp"

#include "velacli/arguments/arg_adapt.hpp"
#include "velacli/arguments/arg_sample_algo.hpp"
#include "velacli/arguments/arg_single_bool.hpp"
#include "velacli/arguments/arg_single_int_nonneg.hpp"
#include "velacli/arguments/arg_single_int_pos.hpp"

namespace velacli {

arg_sample::arg_sample() {
  name_ = "sample";
  description_ = "Bayesian inference with Markov Chain Monte Carlo";
  // Zero is a legal count here and for num_warmup.
  subarguments_.push_back(new arg_single_int_nonneg(
      "num_samples", "Number of sampling iterations", 1000));
  subarguments_.push_back(new arg_single_int_nonneg(
      "num_warmup", "Number of warmup iterations", 1000));
  subarguments_.push_back(new arg_single_bool(
      "save_warmup", "Stream warmup samples to output?", false));
  // A period must be at least 1, hence the strictly positive leaf type.
  subarguments_.push_back(
      new arg_single_int_pos("thin", "Period between saved samples", 1));
  subarguments_.push_back(new arg_adapt());
  subarguments_.push_back(new arg_sample_algo());
  subarguments_.push_back(
      new arg_single_int_pos("num_chains", "Number of chains", 1));
}

}  // namespace velacli
