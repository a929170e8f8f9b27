#ifndef VELA_MCMC_EXPL_LEAPFROG_HPP
#define VELA_MCMC_EXPL_LEAPFROG_HPP

#include "vela/mcmc/base_leapfrog.hpp"
#include "vela/mcmc/ps_point.hpp"

namespace vela {
namespace mcmc {

/**
 * The explicit leapfrog of a Euclidean metric, whose kinetic energy does not
 * depend on q:
 *   p <- p - (eps/2) dV/dq(q),  q <- q + eps dT/dp(p),  p <- p - (eps/2)
 * dV/dq(q). dV/dq is the gradient g stored in the point (which is what dphi_dq
 * returns), and the drift is done in place by the metric, so a step
 * allocates nothing; the one model evaluation is in the drift.
 *
 * A whole step runs as two passes over the vectors besides the gradient:
 * kick and drift together, then the negation of the new gradient and the
 * closing kick together. The three stages below remain for callers that
 * make them one at a time; they compute the same values.
 */
template <class Hamiltonian>
class expl_leapfrog : public base_leapfrog<Hamiltonian> {
 public:
  expl_leapfrog() {}

  void evolve(typename Hamiltonian::PointType& z, Hamiltonian& hamiltonian,
              const double epsilon, vela::callbacks::logger& logger) override {
    evolve_from(z, z, hamiltonian, epsilon, logger);
  }

  /**
   * One step from the state of `from` into `to` (which may be the same
   * point), with the metric of to: a step whose start must be kept (a
   * tree's proposal) then needs no copy of it. Every field of to is
   * written; the results are those of the step made in place.
   */
  void evolve_from(const ps_point& from, typename Hamiltonian::PointType& to,
                   Hamiltonian& hamiltonian, const double epsilon,
                   vela::callbacks::logger& logger) {
    const double half_epsilon = 0.5 * epsilon;
    hamiltonian.kick_drift(from, to, half_epsilon, epsilon);
    hamiltonian.update_potential_gradient_kick(to, from.g, half_epsilon,
                                               logger);
  }

  /**
   * evolve_from, returning the kinetic energy T of the new state, which the
   * Euclidean metrics sum within the closing kick (the value T(to) gives).
   */
  double evolve_from_T(const ps_point& from,
                       typename Hamiltonian::PointType& to,
                       Hamiltonian& hamiltonian, const double epsilon,
                       vela::callbacks::logger& logger) {
    const double half_epsilon = 0.5 * epsilon;
    hamiltonian.kick_drift(from, to, half_epsilon, epsilon);
    return hamiltonian.update_potential_gradient_kick_T(to, from.g,
                                                        half_epsilon, logger);
  }

  /**
   * A step up to its closing kick: the opening kick and the drift, and the
   * model evaluated at the new position, its gradient left unnegated. The
   * caller makes the closing half kick of h = epsilon / 2 (with the
   * negation of g) in a pass that does its own work too.
   */
  void evolve_from_open(const ps_point& from,
                        typename Hamiltonian::PointType& to,
                        Hamiltonian& hamiltonian, const double epsilon,
                        vela::callbacks::logger& logger) {
    hamiltonian.kick_drift(from, to, 0.5 * epsilon, epsilon);
    hamiltonian.update_potential_unnegated_gradient(to, from.g, logger);
  }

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
