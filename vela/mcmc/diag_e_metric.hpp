#ifndef VELA_MCMC_DIAG_E_METRIC_HPP
#define VELA_MCMC_DIAG_E_METRIC_HPP

#include "vela/mcmc/base_hamiltonian.hpp"
#include "vela/mcmc/diag_e_point.hpp"

#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>
#include <cmath>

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
    for (Eigen::Index i = 0; i < z.p.size(); ++i)
      z.p(i) = rand_gaus() / std::sqrt(z.inv_e_metric_(i));
  }

  void velocity(const diag_e_point& z, Eigen::VectorXd& out) {
    out = z.inv_e_metric_.cwiseProduct(z.p);
  }
  void kinetic_drift(diag_e_point& z, double h) {
    z.q += h * z.inv_e_metric_.cwiseProduct(z.p);
  }
};

}  // namespace mcmc
}  // namespace vela

#endif
