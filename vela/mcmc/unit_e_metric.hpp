#ifndef VELA_MCMC_UNIT_E_METRIC_HPP
#define VELA_MCMC_UNIT_E_METRIC_HPP

#include "vela/mcmc/base_hamiltonian.hpp"
#include "vela/mcmc/fused_passes.hpp"
#include "vela/mcmc/unit_e_point.hpp"

#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>

namespace vela {
namespace mcmc {

/** The unit Euclidean metric: T = p'p / 2, velocity p, p ~ N(0, I). */
template <class Model, class BaseRNG>
class unit_e_metric : public base_hamiltonian<Model, unit_e_point, BaseRNG> {
 public:
  explicit unit_e_metric(const Model& model)
      : base_hamiltonian<Model, unit_e_point, BaseRNG>(model) {}

  double T(unit_e_point& z) override { return 0.5 * z.p.squaredNorm(); }
  double tau(unit_e_point& z) override { return T(z); }
  double phi(unit_e_point& z) override { return this->V(z); }
  double dG_dt(unit_e_point& z, vela::callbacks::logger&) override {
    return 2 * T(z) - z.q.dot(z.g);
  }
  Eigen::VectorXd dtau_dq(unit_e_point& /* z */,
                          vela::callbacks::logger&) override {
    return Eigen::VectorXd::Zero(this->model_.num_unconstrained_params());
  }
  Eigen::VectorXd dtau_dp(unit_e_point& z) override { return z.p; }
  Eigen::VectorXd dphi_dq(unit_e_point& z, vela::callbacks::logger&) override {
    return z.g;
  }
  void sample_p(unit_e_point& z, BaseRNG& rng) override {
    boost::variate_generator<BaseRNG&, boost::normal_distribution<> > rand_gaus(
        rng, boost::normal_distribution<>());
    for (Eigen::Index i = 0; i < z.p.size(); ++i) z.p(i) = rand_gaus();
  }

  /**
   * The metric acts element by element (as the identity, which the fused
   * passes take from a null inverse metric).
   */
  static constexpr bool elementwise = true;
  static const double* elementwise_inverse(const unit_e_point&) {
    return nullptr;
  }

  /** out = dT/dp, into the caller's storage. */
  void velocity(const unit_e_point& z, Eigen::VectorXd& out) { out = z.p; }
  /** velocity into v and a copy of p into c, in one pass. */
  void velocity_and_momentum(const unit_e_point& z, Eigen::VectorXd& v,
                             Eigen::VectorXd& c) {
    internal::velocity_copy(z.p.size(), nullptr, z.p.data(), v.data(),
                            c.data());
  }
  /** q += h dT/dp, in place. */
  void kinetic_drift(unit_e_point& z, double h) { z.q += h * z.p; }
  /**
   * update_potential_gradient_kick, returning the kinetic energy T of the
   * new momentum, summed within the same pass; the value T(z) gives.
   */
  double update_potential_gradient_kick_T(unit_e_point& z,
                                          const Eigen::VectorXd& g_before,
                                          double h,
                                          vela::callbacks::logger& logger) {
    this->update_potential_unnegated_gradient(z, g_before, logger);
    return 0.5 * internal::negate_kick_square_sum(z.g.size(), z.g.data(),
                                                  z.p.data(), nullptr, h);
  }
  /**
   * The opening half kick and the drift of a leapfrog step in one pass:
   * to.p = from.p - h_p from.g, then to.q = from.q + h_q to.p. from may be
   * to; the results are those of the kick and the drift made apart.
   */
  void kick_drift(const ps_point& from, unit_e_point& to, double h_p,
                  double h_q) {
    internal::kick_drift(to.q.size(), from.q.data(), from.p.data(),
                         from.g.data(), nullptr, to.q.data(), to.p.data(), h_p,
                         h_q);
  }
};

}  // namespace mcmc
}  // namespace vela

#endif
