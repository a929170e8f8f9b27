/*
 * Defines the string setting that names the file of fitted draws, with no file chosen by default.
 */
#ifndef VELACLI_ARGUMENTS_ARG_GENERATE_QUANTITIES_FITTED_PARAMS_HPP
#define VELACLI_ARGUMENTS_ARG_GENERATE_QUANTITIES_FITTED_PARAMS_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** The sampler CSV whose draws generated quantities re-evaluate. */
class arg_generate_quantities_fitted_params
    : public singleton_argument<std::string> {
 public:
  arg_generate_quantities_fitted_params() {
    name_ = "fitted_params";
    description_
        = "Input file of sample of fitted parameter values for model "
          "conditioned on data";
    // Descriptive text; this class adds no is_valid of its own, so the base class's rule decides
    // what is accepted.
    validity_ = "Path to existing file";
    default_text_ = "\"\"";
    value_ = "";
    default_value_ = "";
  }
};

}  // namespace velacli

#endif
