#ifndef VELA_VARIATIONAL_NORMAL_FULLRANK_HPP
#define VELA_VARIATIONAL_NORMAL_FULLRANK_HPP

// The full-rank Gaussian family q = N(mu, L L^T), parameterised by the mean
// and the lower-triangular Cholesky factor L of the covariance:
// transform(eta) = L eta + mu, and
// H(q) = D/2 (1 + log 2 pi) + sum_d log |L_dd|.
// Every operation that takes a factor from outside rejects non-zeros above
// the diagonal; the element-wise arithmetic of the ascent keeps them zero.

#include "vela/callbacks/logger.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/variational/base_family.hpp"
#include "vela/variational/elbo_grad_draws.hpp"

#include <Eigen/Dense>
#include <cstddef>

namespace vela {
namespace variational {

class normal_fullrank : public base_family {
 public:
  /** mu = 0 of length n, L = the n x n zero matrix: a container. */
  explicit normal_fullrank(std::size_t n);
  /** mu = theta, L = I: N(theta, I), the start of ADVI. */
  explicit normal_fullrank(const Eigen::VectorXd& theta);
  /**
   * @throw std::invalid_argument when L is not square or its size differs
   *   from mu's
   * @throw std::domain_error when mu or L holds a NaN or L has a non-zero
   *   above its diagonal
   */
  normal_fullrank(const Eigen::VectorXd& mu, const Eigen::MatrixXd& L_chol);

  normal_fullrank(const normal_fullrank&) = default;

  int dimension() const override { return dimension_; }
  const Eigen::VectorXd& mean() const override { return mu_; }
  const Eigen::MatrixXd& L_chol() const { return L_chol_; }

  void set_mu(const Eigen::VectorXd& mu);
  void set_L_chol(const Eigen::MatrixXd& L_chol);
  void set_to_zero();

  normal_fullrank square() const;
  normal_fullrank sqrt() const;

  normal_fullrank& operator=(const normal_fullrank& rhs);
  normal_fullrank& operator+=(const normal_fullrank& rhs);
  normal_fullrank& operator/=(const normal_fullrank& rhs);
  normal_fullrank& operator+=(double scalar);
  normal_fullrank& operator*=(double scalar);

  /**
   * One adaptive step of the ascent, in place and element by element:
   *   history = first ? history + g^2 : 0.9 history + 0.1 g^2,
   *   *this  += eta_scaled g / (1 + sqrt(history)).
   * It rounds exactly as the same step written with the arithmetic above,
   * without that expression's five temporaries, which for a full-rank
   * family are D x D matrices.
   */
  void ascent_step(const normal_fullrank& grad, normal_fullrank& history,
                   double eta_scaled, bool first);

  double entropy() const override;
  Eigen::VectorXd transform(const Eigen::VectorXd& eta) const override;

  /**
   * Monte Carlo gradient of the ELBO over n draws of zeta = L eta + mu:
   *   d/dmu = mean of grad log p(zeta),
   *   d/dL  = lower triangle of mean of grad log p(zeta) eta^T, plus
   *           diag(1 / L_dd), the entropy's gradient
   * (Kucukelbir et al. 2017, eq. 10). Throws as the mean-field form; the
   * result is written only when nothing threw.
   */
  template <class M, class BaseRNG>
  void calc_grad(normal_fullrank& elbo_grad, M& model, Eigen::VectorXd& theta,
                 int n, BaseRNG& rng, vela::callbacks::logger& logger) const {
    static constexpr const char* function
        = "vela::variational::normal_fullrank::calc_grad";
    vela::math::check_size_match(function, "Dimension of elbo_grad",
                                 elbo_grad.dimension(),
                                 "Dimension of variational q", dimension_);
    vela::math::check_size_match(function, "Dimension of variational q",
                                 dimension_, "Dimension of variables in model",
                                 theta.size());
    Eigen::VectorXd mu_grad = Eigen::VectorXd::Zero(dimension_);
    Eigen::MatrixXd L_grad = Eigen::MatrixXd::Zero(dimension_, dimension_);
    internal::elbo_grad_draws(
        function, model, dimension_, n, rng, logger,
        [this](const Eigen::VectorXd& eta, Eigen::VectorXd& zeta) {
          zeta.noalias() = L_chol_ * eta;
          zeta += mu_;
        },
        [&](const Eigen::VectorXd& g, const Eigen::VectorXd& eta) {
          mu_grad += g;
          // Column by column: the lower triangle of g eta^T, j <= i.
          for (int j = 0; j < dimension_; ++j)
            L_grad.col(j).tail(dimension_ - j)
                += g.tail(dimension_ - j) * eta(j);
        });
    mu_grad /= static_cast<double>(n);
    L_grad /= static_cast<double>(n);
    for (int d = 0; d < dimension_; ++d)
      L_grad(d, d) += 1.0 / L_chol_(d, d);
    elbo_grad.assign_checked(mu_grad, L_grad);
  }

 private:
  /**
   * set_mu(mu) then set_L_chol(L_chol), with all their checks run before
   * either is changed; the new values are swapped in, not copied.
   */
  void assign_checked(Eigen::VectorXd& mu, Eigen::MatrixXd& L_chol);

  Eigen::VectorXd mu_;
  Eigen::MatrixXd L_chol_;
  int dimension_;
};

normal_fullrank operator+(normal_fullrank lhs, const normal_fullrank& rhs);
normal_fullrank operator/(normal_fullrank lhs, const normal_fullrank& rhs);
normal_fullrank operator+(double scalar, normal_fullrank rhs);
normal_fullrank operator*(double scalar, normal_fullrank rhs);

}  // namespace variational
}  // namespace vela

#endif
