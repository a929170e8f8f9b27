#ifndef VELA_MCMC_BASE_INTEGRATOR_HPP
#define VELA_MCMC_BASE_INTEGRATOR_HPP

#include "vela/callbacks/logger.hpp"

namespace vela {
namespace mcmc {

/** Advances a phase-space point along the Hamiltonian flow of a metric. */
template <class Hamiltonian>
class base_integrator {
 public:
  base_integrator() {}

  /** One step of signed length epsilon (negative: backwards in time). */
  virtual void evolve(typename Hamiltonian::PointType& z,
                      Hamiltonian& hamiltonian, const double epsilon,
                      vela::callbacks::logger& logger)
      = 0;
};

}  // namespace mcmc
}  // namespace vela

#endif
