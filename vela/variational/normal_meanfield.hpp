#ifndef VELA_VARIATIONAL_NORMAL_MEANFIELD_HPP
#define VELA_VARIATIONAL_NORMAL_MEANFIELD_HPP

// The mean-field Gaussian family q = N(mu, diag(exp(omega))^2): independent
// normal coordinates, parameterised by the mean mu and the log standard
// deviations omega, so that the ascent moves on an unconstrained space.
// transform(eta) = exp(omega) .* eta + mu, and
// H(q) = D/2 (1 + log 2 pi) + sum_d omega_d.
//
// The ELBO gradient (calc_grad) over draws zeta = transform(eta) is
//   d/dmu    = mean of grad log p(zeta),
//   d/domega = mean of (grad log p(zeta) .* eta) .* exp(omega) + 1,
// the 1 being the entropy's gradient (Kucukelbir et al. 2017, eq. 8).

#include "vela/variational/gaussian_family.hpp"

#include <Eigen/Dense>
#include <cstddef>

namespace vela {
namespace variational {

class normal_meanfield
    : public internal::gaussian_family<normal_meanfield, Eigen::VectorXd> {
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

  const Eigen::VectorXd& omega() const { return scale_; }
  void set_omega(const Eigen::VectorXd& omega) { set_scale(omega); }

  double entropy() const override;
  Eigen::VectorXd transform(const Eigen::VectorXd& eta) const override;

 private:
  friend class internal::gaussian_family<normal_meanfield, Eigen::VectorXd>;

  static constexpr const char* name = "vela::variational::normal_meanfield";

  // What the shared operations ask of this family (gaussian_family.hpp).
  static void check_mu(const Eigen::VectorXd& mu, int dimension);
  static void check_scale(const Eigen::VectorXd& omega, int dimension);
  void transform_to(const Eigen::VectorXd& eta, Eigen::VectorXd& zeta) const;

  /** The sum of the draws' g .* eta, made mean(g .* eta) .* exp(omega) + 1
      for n draws. */
  class scale_gradient {
   public:
    scale_gradient(const normal_meanfield& q, int n)
        : q_(q), n_(n), sum_(Eigen::VectorXd::Zero(q.dimension())) {}
    void add(const Eigen::VectorXd& g, const Eigen::VectorXd& eta) {
      sum_.array() += g.array() * eta.array();
    }
    void move_into(normal_meanfield& grad);

   private:
    const normal_meanfield& q_;
    int n_;
    Eigen::VectorXd sum_;
  };
};

}  // namespace variational
}  // namespace vela

#endif
