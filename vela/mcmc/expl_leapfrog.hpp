#ifndef VELA_MCMC_EXPL_LEAPFROG_HPP
#define VELA_MCMC_EXPL_LEAPFROG_HPP

#include "vela/mcmc/base_leapfrog.hpp"

namespace vela {
namespace mcmc {

/**
 * The explicit leapfrog of a Euclidean metric, whose kinetic energy does not
 * depend on q:
 *   p <- p - (eps/2) dV/dq(q),  q <- q + eps dT/dp(p),  p <- p - (eps/2)
 * dV/dq(q). dV/dq is the gradient g stored in the point (which is what dphi_dq
 * returns), and the drift is done in place by the metric, so a step
 * allocates nothing; the one model evaluation is in the drift.
 */
template <class Hamiltonian>
class expl_leapfrog : public base_leapfrog<Hamiltonian> {
 public:
  expl_leapfrog() {}

  void begin_update_p(typename Hamiltonian::PointType& z,
                      Hamiltonian& /* hamiltonian */, double epsilon,
                      vela::callbacks::logger& /* logger */) override {
    z.p -= epsilon * z.g;
  }

  void update_q(typename Hamiltonian::PointType& z, Hamiltonian& hamiltonian,
                double epsilon, vela::callbacks::logger& logger) override {
    hamiltonian.kinetic_drift(z, epsilon);
    hamiltonian.update_potential_gradient(z, logger);
  }

  void end_update_p(typename Hamiltonian::PointType& z,
                    Hamiltonian& /* hamiltonian */, double epsilon,
                    vela::callbacks::logger& /* logger */) override {
    z.p -= epsilon * z.g;
  }
};

}  // namespace mcmc
}  // namespace vela

#endif
