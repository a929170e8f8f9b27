#ifndef VELA_VARIATIONAL_BASE_FAMILY_HPP
#define VELA_VARIATIONAL_BASE_FAMILY_HPP

// A variational family is a Gaussian distribution q over the model's
// unconstrained parameters, written as the image of a standard-normal
// vector eta under an affine map: theta = transform(eta). The ADVI engine
// moves q's parameters by stochastic gradient ascent on the evidence lower
// bound ELBO(q) = E_q[log p(theta, y)] + H(q) (Kucukelbir et al., 2017,
// "Automatic Differentiation Variational Inference", JMLR 18, sec. 3).
//
// Families are values: they are copied, assigned and combined element-wise,
// and the same type holds gradients and step-size statistics. They are never
// destroyed through this base, which therefore has no virtual destructor.

#include <Eigen/Dense>
#include <boost/random/normal_distribution.hpp>

namespace vela {
namespace variational {

class base_family {
 public:
  /** Number of unconstrained parameters the distribution covers. */
  virtual int dimension() const = 0;
  /** The mean vector. */
  virtual const Eigen::VectorXd& mean() const = 0;
  /** The differential entropy H(q). */
  virtual double entropy() const = 0;
  /** The point of parameter space that the standard-normal eta maps to. */
  virtual Eigen::VectorXd transform(const Eigen::VectorXd& eta) const = 0;

  /**
   * One draw from q: eta_d ~ N(0, 1) for d = 0 .. dimension - 1 in order
   * (Boost's ziggurat normal over the chain's generator), then transform.
   */
  template <class BaseRNG>
  Eigen::VectorXd draw(BaseRNG& rng) const {
    Eigen::VectorXd eta(dimension());
    fill_unit_normal(rng, eta);
    return transform(eta);
  }

  /**
   * As draw, into eta, also giving log_g = sum_d -eta_d^2 / 2: the log
   * standard-normal density of eta without its constant -D/2 log(2 pi).
   */
  template <class BaseRNG>
  void draw_with_log_g(BaseRNG& rng, Eigen::VectorXd& eta,
                       double& log_g) const {
    eta.resize(dimension());
    fill_unit_normal(rng, eta);
    log_g = 0;
    for (Eigen::Index d = 0; d < eta.size(); ++d)
      log_g += -(eta(d) * eta(d)) * 0.5;
    eta = transform(eta);
  }

 protected:
  ~base_family() = default;

  /** eta_d ~ N(0, 1) in index order; eta keeps its size. */
  template <class BaseRNG>
  static void fill_unit_normal(BaseRNG& rng, Eigen::VectorXd& eta) {
    boost::random::normal_distribution<double> unit_normal(0.0, 1.0);
    for (Eigen::Index d = 0; d < eta.size(); ++d)
      eta(d) = unit_normal(rng);
  }
};

}  // namespace variational
}  // namespace vela

#endif
