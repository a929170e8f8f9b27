#ifndef VELA_MCMC_FIXED_PARAM_SAMPLER_HPP
#define VELA_MCMC_FIXED_PARAM_SAMPLER_HPP

#include "vela/mcmc/base_mcmc.hpp"

namespace vela {
namespace mcmc {

/**
 * The sampler of fixed-parameter runs: every transition returns its input
 * unchanged. It draws nothing, evaluates nothing and has no columns of its
 * own.
 */
class fixed_param_sampler : public base_mcmc {
 public:
  fixed_param_sampler() {}

  sample transition(sample& s, vela::callbacks::logger& logger) override;
};

}  // namespace mcmc
}  // namespace vela

#endif
