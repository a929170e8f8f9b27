#include "vela/variational/normal_fullrank.hpp"

#include "vela/lib/vela_math/err/check_not_nan.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/lib/vela_math/err/throw_domain_error.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace vela {
namespace variational {

namespace {

// (1 + log 2 pi) / 2 is the entropy of one unit normal.
constexpr double half_one_plus_log_two_pi = 1.4189385332046727;

void check_square(const char* function, const Eigen::MatrixXd& L) {
  vela::math::check_size_match(function, "Expecting a square matrix; rows of ",
                               "Cholesky factor", L.rows(), "columns of ",
                               "Cholesky factor", L.cols());
}

/** The first non-zero above the diagonal in column-major order throws; a
    NaN there counts as non-zero. */
void check_lower_triangular(const char* function, const Eigen::MatrixXd& L) {
  for (Eigen::Index n = 1; n < L.cols(); ++n) {
    for (Eigen::Index m = 0; m < std::min(n, L.rows()); ++m) {
      if (!(L(m, n) == 0)) {
        const std::string where = "is not lower triangular; Cholesky factor["
                                  + std::to_string(m + 1) + ","
                                  + std::to_string(n + 1) + "]=";
        vela::math::throw_domain_error(function, "Cholesky factor", L(m, n),
                                       where, "");
      }
    }
  }
}

/** The checks of a factor for a family of the given dimension, in order:
    square, lower triangular, size, no NaN. */
void check_factor(const char* function, int dimension,
                  const Eigen::MatrixXd& L) {
  check_square(function, L);
  check_lower_triangular(function, L);
  vela::math::check_size_match(function, "Dimension of mean vector", dimension,
                               "Dimension of Cholesky factor", L.rows());
  // The NaN scan reads the matrix row by row to name the first NaN in
  // reading order; a column-major pass first keeps the passing case fast.
  if (L.hasNaN())
    vela::math::check_not_nan(function, "Cholesky factor", L);
}

}  // namespace

normal_fullrank::normal_fullrank(std::size_t n)
    : gaussian_family(Eigen::VectorXd::Zero(n), Eigen::MatrixXd::Zero(n, n)) {}

normal_fullrank::normal_fullrank(const Eigen::VectorXd& theta)
    : gaussian_family(theta, Eigen::MatrixXd::Identity(theta.size(),
                                                       theta.size())) {}

normal_fullrank::normal_fullrank(const Eigen::VectorXd& mu,
                                 const Eigen::MatrixXd& L_chol)
    : gaussian_family(mu, L_chol) {
  vela::math::check_not_nan(name, "Mean vector", mu_);
  vela::math::check_size_match(name, "Dimension of input vector", mu_.size(),
                               "Dimension of current vector", dimension_);
  check_factor(name, dimension_, scale_);
}

void normal_fullrank::check_mu(const Eigen::VectorXd& mu, int dimension) {
  // NaN first, then the size, under a text without the class name.
  static constexpr const char* function = "vela::variational::set_mu";
  vela::math::check_not_nan(function, "Mean vector", mu);
  vela::math::check_size_match(function, "Dimension of input vector",
                               mu.size(), "Dimension of current vector",
                               dimension);
}

void normal_fullrank::check_scale(const Eigen::MatrixXd& L_chol,
                                  int dimension) {
  check_factor("vela::variational::set_L_chol", dimension, L_chol);
}

void normal_fullrank::transform_to(const Eigen::VectorXd& eta,
                                   Eigen::VectorXd& zeta) const {
  zeta.noalias() = scale_ * eta;
  zeta += mu_;
}

void normal_fullrank::add_scale_terms(const Eigen::VectorXd& g,
                                      const Eigen::VectorXd& eta,
                                      Eigen::MatrixXd& L_grad) {
  // Column by column: the lower triangle of g eta^T, j <= i.
  const Eigen::Index d = g.size();
  for (Eigen::Index j = 0; j < d; ++j)
    L_grad.col(j).tail(d - j) += g.tail(d - j) * eta(j);
}

void normal_fullrank::complete_scale_gradient(Eigen::MatrixXd& L_grad) const {
  // d log |L_dd| / d L_dd = 1 / L_dd.
  for (int d = 0; d < dimension_; ++d)
    L_grad(d, d) += 1.0 / scale_(d, d);
}

double normal_fullrank::entropy() const {
  double result = static_cast<double>(dimension()) * half_one_plus_log_two_pi;
  for (int d = 0; d < dimension(); ++d) {
    // A zero on the diagonal is skipped rather than taken as log 0.
    if (scale_(d, d) != 0.0)
      result += std::log(std::fabs(scale_(d, d)));
  }
  return result;
}

Eigen::VectorXd normal_fullrank::transform(const Eigen::VectorXd& eta) const {
  static constexpr const char* function
      = "vela::variational::normal_fullrank::transform";
  vela::math::check_size_match(function, "Dimension of input vector",
                               eta.size(), "Dimension of mean vector",
                               dimension());
  vela::math::check_not_nan(function, "Input vector", eta);
  Eigen::VectorXd result = scale_ * eta;
  result += mu_;
  return result;
}

}  // namespace variational
}  // namespace vela
