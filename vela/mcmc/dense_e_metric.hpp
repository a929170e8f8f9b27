#ifndef VELA_MCMC_DENSE_E_METRIC_HPP
#define VELA_MCMC_DENSE_E_METRIC_HPP

#include "vela/mcmc/base_hamiltonian.hpp"
#include "vela/mcmc/dense_e_point.hpp"

#include <Eigen/Cholesky>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>

namespace vela {
namespace mcmc {

/**
 * The dense Euclidean metric with inverse metric M (symmetric positive
 * definite): T = p' M p / 2, velocity M p, and p ~ N(0, M^-1) drawn as the
 * solution of L' p = u with M = L L' and u ~ N(0, I), since then
 * Cov(p) = L'^-1 L^-1 = M^-1.
 *
 * The factor is recomputed at every draw (the metric may have changed); the
 * factorisation object is kept only so that its storage is reused.
 */
template <class Model, class BaseRNG>
class dense_e_metric : public base_hamiltonian<Model, dense_e_point, BaseRNG> {
 public:
  explicit dense_e_metric(const Model& model)
      : base_hamiltonian<Model, dense_e_point, BaseRNG>(model) {}

  /** p' M p / 2, as the sum over columns j of p_j (M_.j . p): no temporary. */
  double T(dense_e_point& z) override {
    double s = 0;
    for (Eigen::Index j = 0; j < z.p.size(); ++j)
      s += z.p(j) * z.inv_e_metric_.col(j).dot(z.p);
    return 0.5 * s;
  }
  double tau(dense_e_point& z) override { return T(z); }
  double phi(dense_e_point& z) override { return this->V(z); }
  double dG_dt(dense_e_point& z, vela::callbacks::logger&) override {
    return 2 * T(z) - z.q.dot(z.g);
  }
  Eigen::VectorXd dtau_dq(dense_e_point& /* z */,
                          vela::callbacks::logger&) override {
    return Eigen::VectorXd::Zero(this->model_.num_unconstrained_params());
  }
  Eigen::VectorXd dtau_dp(dense_e_point& z) override {
    return z.inv_e_metric_ * z.p;
  }
  Eigen::VectorXd dphi_dq(dense_e_point& z, vela::callbacks::logger&) override {
    return z.g;
  }
  void sample_p(dense_e_point& z, BaseRNG& rng) override {
    boost::variate_generator<BaseRNG&, boost::normal_distribution<> > rand_gaus(
        rng, boost::normal_distribution<>());
    for (Eigen::Index i = 0; i < z.p.size(); ++i) z.p(i) = rand_gaus();
    llt_.compute(z.inv_e_metric_);
    llt_.matrixU().solveInPlace(z.p);
  }

  /** The velocity M p mixes coordinates: no element-wise fusion. */
  static constexpr bool elementwise = false;

  void velocity(const dense_e_point& z, Eigen::VectorXd& out) {
    out.noalias() = z.inv_e_metric_ * z.p;
  }
  /** velocity into v and a copy of p into c. */
  void velocity_and_momentum(const dense_e_point& z, Eigen::VectorXd& v,
                             Eigen::VectorXd& c) {
    velocity(z, v);
    c = z.p;
  }
  void kinetic_drift(dense_e_point& z, double h) {
    z.q.noalias() += h * (z.inv_e_metric_ * z.p);
  }
  /** update_potential_gradient_kick, returning T(z) after it. */
  double update_potential_gradient_kick_T(dense_e_point& z,
                                          const Eigen::VectorXd& g_before,
                                          double h,
                                          vela::callbacks::logger& logger) {
    this->update_potential_gradient_kick(z, g_before, h, logger);
    return T(z);
  }
  /**
   * The opening half kick and the drift of a leapfrog step:
   * to.p = from.p - h_p from.g, then to.q = from.q + h_q (M to.p) with the
   * metric of to. from may be to. The product keeps its own kernel (which
   * folds h_q into it as before), so the results are those of the kick and
   * the drift made apart.
   */
  void kick_drift(const ps_point& from, dense_e_point& to, double h_p,
                  double h_q) {
    to.p = from.p - h_p * from.g;
    if (&to.q != &from.q) to.q = from.q;
    kinetic_drift(to, h_q);
  }

 private:
  Eigen::LLT<Eigen::MatrixXd> llt_;
};

}  // namespace mcmc
}  // namespace vela

#endif
