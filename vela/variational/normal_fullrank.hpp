#ifndef VELA_VARIATIONAL_NORMAL_FULLRANK_HPP
#define VELA_VARIATIONAL_NORMAL_FULLRANK_HPP

// The full-rank Gaussian family q = N(mu, L L^T), parameterised by the mean
// and the lower-triangular Cholesky factor L of the covariance:
// transform(eta) = L eta + mu, and
// H(q) = D/2 (1 + log 2 pi) + sum_d log |L_dd|.
// Every operation that takes a factor from outside rejects non-zeros above
// the diagonal; the element-wise arithmetic of the ascent keeps them zero.
// While the family knows its upper triangle to be zero, the products with
// L read only the lower one, with the same result.
//
// The ELBO gradient (calc_grad) over draws zeta = L eta + mu is
//   d/dmu = mean of grad log p(zeta),
//   d/dL  = lower triangle of mean of grad log p(zeta) eta^T, plus
//           diag(1 / L_dd), the entropy's gradient
// (Kucukelbir et al. 2017, eq. 10).

#include "vela/variational/gaussian_family.hpp"

#include <Eigen/Dense>
#include <cstddef>

namespace vela {
namespace variational {

class normal_fullrank
    : public internal::gaussian_family<normal_fullrank, Eigen::MatrixXd> {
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

  const Eigen::MatrixXd& L_chol() const { return scale_; }
  void set_L_chol(const Eigen::MatrixXd& L_chol) { set_scale(L_chol); }

  double entropy() const override;
  Eigen::VectorXd transform(const Eigen::VectorXd& eta) const override;

 private:
  friend class internal::gaussian_family<normal_fullrank, Eigen::MatrixXd>;

  static constexpr const char* name = "vela::variational::normal_fullrank";

  // What the shared operations ask of this family (gaussian_family.hpp).
  static void check_mu(const Eigen::VectorXd& mu, int dimension);
  static void check_scale(const Eigen::MatrixXd& L_chol, int dimension);
  void transform_to(const Eigen::VectorXd& eta, Eigen::VectorXd& zeta) const;
  static void add_scale_terms(const Eigen::VectorXd& g,
                              const Eigen::VectorXd& eta,
                              Eigen::MatrixXd& L_grad);
  void complete_scale_gradient(Eigen::MatrixXd& L_grad) const;
};

}  // namespace variational
}  // namespace vela

#endif
