#ifndef VELA_MCMC_BASE_MCMC_HPP
#define VELA_MCMC_BASE_MCMC_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/mcmc/sample.hpp"

#include <string>
#include <vector>

namespace vela {
namespace mcmc {

/**
 * The interface through which the run loops drive every Markov chain
 * sampler: one transition from the current draw to the next, and the
 * sampler's own output columns, tuned state and diagnostics. The query
 * operations append to the vectors they are given and never clear them;
 * here they append nothing.
 */
class base_mcmc {
 public:
  base_mcmc() {}
  virtual ~base_mcmc() {}

  /** The next draw from the current one; messages go to the logger. */
  virtual sample transition(sample& init_sample,
                            vela::callbacks::logger& logger)
      = 0;

  virtual void get_sampler_param_names(std::vector<std::string>& /* names */) {}
  virtual void get_sampler_params(std::vector<double>& /* values */) {}
  virtual void write_sampler_state(vela::callbacks::writer& /* writer */) {}
  virtual void get_sampler_diagnostic_names(
      std::vector<std::string>& /* model_names */,
      std::vector<std::string>& /* names */) {}
  virtual void get_sampler_diagnostics(std::vector<double>& /* values */) {}
};

}  // namespace mcmc
}  // namespace vela

#endif
