#ifndef VELACLI_ARGUMENTS_ARG_SAMPLE_HPP
#define VELACLI_ARGUMENTS_ARG_SAMPLE_HPP

#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

/** Markov chain Monte Carlo: iterations, adaptation, algorithm, chains. */
class arg_sample : public categorical_argument {
 public:
  arg_sample();
};

}  // namespace velacli

#endif
