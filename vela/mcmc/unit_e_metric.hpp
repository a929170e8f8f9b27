#ifndef VELA_MCMC_UNIT_E_METRIC_HPP
#define VELA_MCMC_UNIT_E_METRIC_HPP

#include "vela/mcmc/base_hamiltonian.hpp"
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

  /** out = dT/dp, into the caller's storage. */
  void velocity(const unit_e_point& z, Eigen::VectorXd& out) { out = z.p; }
  /** q += h dT/dp, in place. */
  void kinetic_drift(unit_e_point& z, double h) { z.q += h * z.p; }
};

}  // namespace mcmc
}  // namespace vela

#endif
