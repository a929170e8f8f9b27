#ifndef VELACLI_ARGUMENTS_ARG_GENERATE_QUANTITIES_HPP
#define VELACLI_ARGUMENTS_ARG_GENERATE_QUANTITIES_HPP

// The generate_quantities subtree: the draws of an earlier run and the
// number of chains they came from.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** The sampler CSV whose draws generated quantities re-evaluate. */
class arg_generate_quantities_fitted_params : public string_argument {
 public:
  arg_generate_quantities_fitted_params()
      : string_argument("fitted_params",
                        "Input file of sample of fitted parameter values for "
                        "model conditioned on data",
                        "Path to existing file", "\"\"", "") {}
};

/** Generated quantities for the draws of an earlier run. */
class arg_generate_quantities : public categorical_argument {
 public:
  arg_generate_quantities()
      : categorical_argument("generate_quantities",
                             "Generate quantities of interest"),
        fitted_params(add<arg_generate_quantities_fitted_params>()),
        num_chains(add<arg_single_int_pos>("num_chains", "Number of chains",
                                           1)) {}

  arg_generate_quantities_fitted_params& fitted_params;
  arg_single_int_pos& num_chains;
};

}  // namespace velacli

#endif
