#ifndef VELA_MCMC_BASE_LEAPFROG_HPP
#define VELA_MCMC_BASE_LEAPFROG_HPP

#include "vela/mcmc/base_integrator.hpp"

namespace vela {
namespace mcmc {

/**
 * The leapfrog (Stoermer-Verlet) step: half a kick of the momentum, a full
 * drift of the position, half a kick again. Symplectic and reversible, and
 * one gradient per step since the last kick's gradient is the next step's
 * first (Leimkuhler and Reich, Simulating Hamiltonian Dynamics, 2004, ch. 2).
 */
template <class Hamiltonian>
class base_leapfrog : public base_integrator<Hamiltonian> {
 public:
  base_leapfrog() {}

  void evolve(typename Hamiltonian::PointType& z, Hamiltonian& hamiltonian,
              const double epsilon, vela::callbacks::logger& logger) override {
    const double half_epsilon = 0.5 * epsilon;
    begin_update_p(z, hamiltonian, half_epsilon, logger);
    update_q(z, hamiltonian, epsilon, logger);
    end_update_p(z, hamiltonian, half_epsilon, logger);
  }

  virtual void begin_update_p(typename Hamiltonian::PointType& z,
                              Hamiltonian& hamiltonian, double epsilon,
                              vela::callbacks::logger& logger)
      = 0;
  virtual void update_q(typename Hamiltonian::PointType& z,
                        Hamiltonian& hamiltonian, double epsilon,
                        vela::callbacks::logger& logger)
      = 0;
  virtual void end_update_p(typename Hamiltonian::PointType& z,
                            Hamiltonian& hamiltonian, double epsilon,
                            vela::callbacks::logger& logger)
      = 0;
};

}  // namespace mcmc
}  // namespace vela

#endif
