/*
 * Builds the random-number group by giving it a single subargument, the seed leaf.
 */
#include "velacli/arguments/arg_random.hpp"

#include "velacli/arguments/arg_seed.hpp"

namespace velacli {

arg_random::arg_random() {
  name_ = "random";
  description_ = "Random number configuration";
  subarguments_.push_back(new arg_seed());
}

}  // namespace velacli
