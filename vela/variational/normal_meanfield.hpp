#ifndef VELA_VARIATIONAL_NORMAL_MEANFIELD_HPP
#define VELA_VARIATIONAL_NORMAL_MEANFIELD_HPP

// The mean-field Gaussian family q = N(mu, diag(exp(omega))^2): independent
// normal coordinates, parameterised by the mean mu and the log standard
// deviations omega, so that the ascent moves on an unconstrained space.
// transform(eta) = exp(omega) .* eta + mu, and
// H(q) = D/2 (1 + log 2 pi) + sum_d omega_d.

#include "vela/callbacks/logger.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/variational/base_family.hpp"
#include "vela/variational/elbo_grad_draws.hpp"

#include <Eigen/Dense>
#include <cstddef>

namespace vela {
namespace variational {

class normal_meanfield : public base_family {
 public:
  /** mu = 0, omega = 0 of length n: a container for gradients. */
  explicit normal_meanfield(std::size_t n);
  /** mu = theta, omega = 0: N(theta, I), the start of ADVI. */
  explicit normal_meanfield(const Eigen::VectorXd& theta);
  /**
   * @throw std::invalid_argument when the lengths differ
   * @throw std::domain_error when mu or omega holds a NaN
   */
  normal_meanfield(const Eigen::VectorXd& mu, const Eigen::VectorXd& omega);

  normal_meanfield(const normal_meanfield&) = default;

  int dimension() const override { return dimension_; }
  const Eigen::VectorXd& mean() const override { return mu_; }
  const Eigen::VectorXd& omega() const { return omega_; }

  void set_mu(const Eigen::VectorXd& mu);
  void set_omega(const Eigen::VectorXd& omega);
  void set_to_zero();

  normal_meanfield square() const;
  normal_meanfield sqrt() const;

  /** The element-wise arithmetic of the ascent; the family forms check
      that the dimensions match and leave *this unchanged when not. */
  normal_meanfield& operator=(const normal_meanfield& rhs);
  normal_meanfield& operator+=(const normal_meanfield& rhs);
  normal_meanfield& operator/=(const normal_meanfield& rhs);
  normal_meanfield& operator+=(double scalar);
  normal_meanfield& operator*=(double scalar);

  /**
   * One adaptive step of the ascent, in place and element by element:
   *   history = first ? history + g^2 : 0.9 history + 0.1 g^2,
   *   *this  += eta_scaled g / (1 + sqrt(history)).
   * It rounds exactly as the same step written with the arithmetic above,
   * without that expression's five temporaries, which for a full-rank
   * family are D x D matrices.
   */
  void ascent_step(const normal_meanfield& grad, normal_meanfield& history,
                   double eta_scaled, bool first);

  double entropy() const override;
  Eigen::VectorXd transform(const Eigen::VectorXd& eta) const override;

  /**
   * Monte Carlo gradient of the ELBO over n draws of zeta = transform(eta):
   *   d/dmu    = mean of grad log p(zeta),
   *   d/domega = mean of (grad log p(zeta) .* eta) .* exp(omega) + 1,
   * the 1 being the entropy's gradient (Kucukelbir et al. 2017, eq. 8).
   *
   * @param elbo_grad receives the gradient in its mu and omega; unchanged
   *   when this throws
   * @param theta the engine's parameter vector, only its length is used
   * @throw std::invalid_argument when the dimensions differ
   * @throw std::domain_error after 10 n dropped draws, or when the averaged
   *   gradient holds a NaN
   */
  template <class M, class BaseRNG>
  void calc_grad(normal_meanfield& elbo_grad, M& model,
                 Eigen::VectorXd& theta, int n, BaseRNG& rng,
                 vela::callbacks::logger& logger) const {
    static constexpr const char* function
        = "vela::variational::normal_meanfield::calc_grad";
    vela::math::check_size_match(function, "Dimension of elbo_grad",
                                 elbo_grad.dimension(),
                                 "Dimension of variational q", dimension_);
    vela::math::check_size_match(function, "Dimension of variational q",
                                 dimension_, "Dimension of variables in model",
                                 theta.size());
    Eigen::VectorXd mu_grad = Eigen::VectorXd::Zero(dimension_);
    Eigen::VectorXd omega_grad = Eigen::VectorXd::Zero(dimension_);
    internal::elbo_grad_draws(
        function, model, dimension_, n, rng, logger,
        [this](const Eigen::VectorXd& eta, Eigen::VectorXd& zeta) {
          zeta.array() = omega_.array().exp() * eta.array() + mu_.array();
        },
        [&](const Eigen::VectorXd& g, const Eigen::VectorXd& eta) {
          mu_grad += g;
          omega_grad.array() += g.array() * eta.array();
        });
    mu_grad /= static_cast<double>(n);
    omega_grad /= static_cast<double>(n);
    omega_grad.array() *= omega_.array().exp();
    omega_grad.array() += 1.0;
    elbo_grad.assign_checked(mu_grad, omega_grad);
  }

 private:
  /**
   * set_mu(mu) then set_omega(omega), with all their checks run before
   * either is changed; the new values are swapped in, not copied.
   */
  void assign_checked(Eigen::VectorXd& mu, Eigen::VectorXd& omega);

  Eigen::VectorXd mu_;
  Eigen::VectorXd omega_;
  int dimension_;
};

normal_meanfield operator+(normal_meanfield lhs, const normal_meanfield& rhs);
normal_meanfield operator/(normal_meanfield lhs, const normal_meanfield& rhs);
normal_meanfield operator+(double scalar, normal_meanfield rhs);
normal_meanfield operator*(double scalar, normal_meanfield rhs);

}  // namespace variational
}  // namespace vela

#endif
