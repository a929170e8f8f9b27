#include "vela/mcmc/fixed_param_sampler.hpp"

namespace vela {
namespace mcmc {

sample fixed_param_sampler::transition(sample& s,
                                       vela::callbacks::logger& /* logger */) {
  return s;
}

}  // namespace mcmc
}  // namespace vela
