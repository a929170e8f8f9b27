#ifndef VELA_MCMC_DIAG_E_METRIC_HPP
#define VELA_MCMC_DIAG_E_METRIC_HPP

#include "vela/mcmc/base_hamiltonian.hpp"
#include "vela/mcmc/fused_passes.hpp"
#include "vela/mcmc/diag_e_point.hpp"

#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>
#include <cmath>
#include <cstring>

namespace vela {
namespace mcmc {

/**
 * The diagonal Euclidean metric with inverse metric diag(m):
 * T = sum_i p_i m_i p_i / 2, velocity m o p, p_i ~ N(0, 1 / m_i).
 */
template <class Model, class BaseRNG>
class diag_e_metric : public base_hamiltonian<Model, diag_e_point, BaseRNG> {
 public:
  explicit diag_e_metric(const Model& model)
      : base_hamiltonian<Model, diag_e_point, BaseRNG>(model) {}

  double T(diag_e_point& z) override {
    return 0.5 * z.p.dot(z.inv_e_metric_.cwiseProduct(z.p));
  }
  double tau(diag_e_point& z) override { return T(z); }
  double phi(diag_e_point& z) override { return this->V(z); }
  double dG_dt(diag_e_point& z, vela::callbacks::logger&) override {
    return 2 * T(z) - z.q.dot(z.g);
  }
  Eigen::VectorXd dtau_dq(diag_e_point& /* z */,
                          vela::callbacks::logger&) override {
    return Eigen::VectorXd::Zero(this->model_.num_unconstrained_params());
  }
  Eigen::VectorXd dtau_dp(diag_e_point& z) override {
    return z.inv_e_metric_.cwiseProduct(z.p);
  }
  Eigen::VectorXd dphi_dq(diag_e_point& z, vela::callbacks::logger&) override {
    return z.g;
  }
  void sample_p(diag_e_point& z, BaseRNG& rng) override {
    boost::variate_generator<BaseRNG&, boost::normal_distribution<> > rand_gaus(
        rng, boost::normal_distribution<>());
    for (Eigen::Index i = 0; i < z.p.size(); ++i) z.p(i) = rand_gaus();
    // The square roots change only with the metric, which is compared
    // with the one they were taken of.
    const Eigen::VectorXd& m = z.inv_e_metric_;
    if (m_seen_.size() != m.size()
        || (m.size() > 0
            && std::memcmp(m.data(), m_seen_.data(),
                           sizeof(double) * static_cast<std::size_t>(m.size()))
                   != 0)) {
      m_seen_ = m;
      sqrt_m_.resize(m.size());
      internal::square_roots(m.size(), m.data(), sqrt_m_.data());
    }
    internal::divide(z.p.size(), z.p.data(), sqrt_m_.data());
  }

  /**
   * The metric acts element by element: the samplers may fuse its velocity
   * m o p into their own passes, with m from elementwise_inverse.
   */
  static constexpr bool elementwise = true;
  static const double* elementwise_inverse(const diag_e_point& z) {
    return z.inv_e_metric_.data();
  }

  void velocity(const diag_e_point& z, Eigen::VectorXd& out) {
    out = z.inv_e_metric_.cwiseProduct(z.p);
  }
  /** velocity into v and a copy of p into c, in one pass. */
  void velocity_and_momentum(const diag_e_point& z, Eigen::VectorXd& v,
                             Eigen::VectorXd& c) {
    internal::velocity_copy(z.p.size(), z.inv_e_metric_.data(), z.p.data(),
                            v.data(), c.data());
  }
  void kinetic_drift(diag_e_point& z, double h) {
    z.q += h * z.inv_e_metric_.cwiseProduct(z.p);
  }
  /**
   * update_potential_gradient_kick, returning the kinetic energy T of the
   * new momentum, summed within the same pass; the value T(z) gives.
   */
  double update_potential_gradient_kick_T(diag_e_point& z,
                                          const Eigen::VectorXd& g_before,
                                          double h,
                                          vela::callbacks::logger& logger) {
    this->update_potential_unnegated_gradient(z, g_before, logger);
    return 0.5 * internal::negate_kick_square_sum(
               z.g.size(), z.g.data(), z.p.data(), z.inv_e_metric_.data(), h);
  }
  /**
   * The opening half kick and the drift of a leapfrog step in one pass:
   * to.p = from.p - h_p from.g, then to.q = from.q + h_q (m o to.p) with
   * the metric of to. from may be to; the results are those of the kick
   * and the drift made apart.
   */
  void kick_drift(const ps_point& from, diag_e_point& to, double h_p,
                  double h_q) {
    internal::kick_drift(to.q.size(), from.q.data(), from.p.data(),
                         from.g.data(), to.inv_e_metric_.data(), to.q.data(),
                         to.p.data(), h_p, h_q);
  }

 private:
  // The inverse metric of the last momentum draw and its square roots.
  Eigen::VectorXd m_seen_;
  Eigen::VectorXd sqrt_m_;
};

}  // namespace mcmc
}  // namespace vela

#endif
