#ifndef VELA_MCMC_BASE_HAMILTONIAN_HPP
#define VELA_MCMC_BASE_HAMILTONIAN_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/mcmc/fused_passes.hpp"
#include "vela/model/gradient.hpp"

#include <Eigen/Dense>
#include <limits>
#include <stdexcept>

namespace vela {
namespace mcmc {

namespace internal {
/**
 * The five error lines with which a refused position is reported; the
 * middle line is the model's own text.
 */
void write_rejection(vela::callbacks::logger& logger,
                     const std::domain_error& e);
}  // namespace internal

/**
 * A Hamiltonian H(q, p) = V(q) + T(q, p) over one kind of phase-space point:
 * the potential V = -log p(q) (constants dropped, Jacobian included) comes
 * from the model, the kinetic energy T and its derivatives from the metric
 * that derives from this class. Held by value inside a sampler; never
 * deleted through this class.
 *
 * Besides the virtual interface (whose vector results are new values), each
 * metric has the non-virtual `velocity(z, out)`,
 * `velocity_and_momentum(z, v, c)`, `kinetic_drift(z, h)` and
 * `kick_drift(from, to, h_p, h_q)` that the integrator and the samplers use
 * in the hot path: they write into storage the caller keeps, so that a
 * leapfrog step allocates nothing.
 */
template <class Model, class Point, class BaseRNG>
class base_hamiltonian {
 public:
  explicit base_hamiltonian(const Model& model) : model_(model) {}

  typedef Point PointType;

  /** Kinetic energy T. */
  virtual double T(Point& z) = 0;
  /** The kinetic part of the energy; T for a Euclidean metric. */
  virtual double tau(Point& z) = 0;
  /** The potential part; V. */
  virtual double phi(Point& z) = 0;
  /** 2 T - q . g. */
  virtual double dG_dt(Point& z, vela::callbacks::logger& logger) = 0;
  /** Zero for a Euclidean metric. */
  virtual Eigen::VectorXd dtau_dq(Point& z, vela::callbacks::logger& logger)
      = 0;
  /** The velocity dT/dp. */
  virtual Eigen::VectorXd dtau_dp(Point& z) = 0;
  /** The gradient of the potential, g. */
  virtual Eigen::VectorXd dphi_dq(Point& z, vela::callbacks::logger& logger)
      = 0;
  /** Draws a momentum p ~ N(0, M^-1) into the point. */
  virtual void sample_p(Point& z, BaseRNG& rng) = 0;

  double V(Point& z) { return z.V; }

  /** H = T + V; a NaN is passed on as it is. */
  double H(Point& z) { return T(z) + V(z); }

  /**
   * Refreshes V and g at the point's q. A position the model refuses with
   * std::domain_error gets V = +inf and the five-line message; g then keeps
   * the previous potential gradient, negated like any other result (the
   * model wrote nothing into it). Every other exception passes unchanged.
   */
  void update_potential_gradient(Point& z, vela::callbacks::logger& logger) {
    try {
      vela::model::gradient(model_, z.q, z.V, z.g, logger);
      z.V = -z.V;
    } catch (const std::domain_error& e) {
      internal::write_rejection(logger, e);
      z.V = std::numeric_limits<double>::infinity();
    }
    z.g = -z.g;
  }

  /**
   * update_potential_gradient, then the closing half kick p -= h g of a
   * leapfrog step, with the negation of g and the kick in one pass (the
   * same operations on each element, so the same results). g_before is the
   * gradient the step started from, which a refused position keeps; it may
   * be z.g itself.
   */
  void update_potential_gradient_kick(Point& z, const Eigen::VectorXd& g_before,
                                      double h,
                                      vela::callbacks::logger& logger) {
    update_potential_unnegated_gradient(z, g_before, logger);
    internal::negate_kick(z.g.size(), z.g.data(), z.p.data(), h);
  }

  const Model& model() const { return model_; }

  /**
   * update_potential_gradient but for the negation of g, which the caller
   * fuses into its next pass; a refused position gets g_before.
   */
  void update_potential_unnegated_gradient(Point& z,
                                           const Eigen::VectorXd& g_before,
                                           vela::callbacks::logger& logger) {
    try {
      vela::model::gradient(model_, z.q, z.V, z.g, logger);
      z.V = -z.V;
    } catch (const std::domain_error& e) {
      internal::write_rejection(logger, e);
      z.V = std::numeric_limits<double>::infinity();
      if (&z.g != &g_before) z.g = g_before;
    }
  }

 protected:
  const Model& model_;
};

}  // namespace mcmc
}  // namespace vela

#endif
