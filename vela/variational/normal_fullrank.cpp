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

/**
 * y = L x for a lower-triangular L, at half the work of the dense product
 * L * x, reading only L's lower triangle. Each y_i is summed as Eigen's
 * dense product sums it, so that leaving out the zeros above the diagonal
 * changes no bit of the result (the sign of a sum that is exactly zero
 * aside): the columns go in blocks, all of them below 128 columns, else 16
 * at a time, or 4 once a column takes 32000 bytes; each block's terms are
 * summed from zero in column order, and the block's sum is then added to
 * y_i. The rows below a block's triangle are a dense product of their own,
 * which sums them in that order. With a non-finite x_j the dense product
 * would also give 0 x_j = NaN above the diagonal; x must be finite.
 */
void lower_product(const Eigen::MatrixXd& L, const Eigen::VectorXd& x,
                   Eigen::VectorXd& y) {
  using Eigen::Index;
  const Index d = L.rows();
  const Index width = d < 128 ? d
                      : d * static_cast<Index>(sizeof(double)) < 32000 ? 16
                                                                       : 4;
  y.setZero(d);
  Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 127, 1> sum(width);
  for (Index j0 = 0; j0 < d; j0 += width) {
    const Index j1 = std::min(j0 + width, d);
    const Index w = j1 - j0;
    // The block's triangle: rows j0 .. j1 - 1, terms j0 .. i.
    sum.head(w).setZero();
    for (Index j = j0; j < j1; ++j)
      sum.segment(j - j0, j1 - j) += L.col(j).segment(j, j1 - j) * x(j);
    y.segment(j0, w) += sum.head(w);
    // The rows below it. A one-row product would be taken as a dot
    // product, which sums in another order.
    const Index below = d - j1;
    if (below > 1) {
      y.tail(below).noalias() += L.block(j1, j0, below, w) * x.segment(j0, w);
    } else if (below == 1) {
      double s = 0;
      for (Index j = j0; j < j1; ++j)
        s += L(d - 1, j) * x(j);
      y(d - 1) += s;
    }
  }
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
  // eta, unit normals, is finite.
  if (zero_above_diagonal_)
    lower_product(scale_, eta, zeta);
  else
    zeta.noalias() = scale_ * eta;
  zeta += mu_;
}

void normal_fullrank::scale_gradient::add(const Eigen::VectorXd& g,
                                          const Eigen::VectorXd& eta) {
  const Eigen::Index d = g.size();
  // |g_i eta_j| <= max |g| max |eta|, and rounding keeps that order.
  if (d > 0)
    finite_terms_ = finite_terms_
                    && std::isfinite(g.cwiseAbs().maxCoeff()
                                     * eta.cwiseAbs().maxCoeff());
  if (++added_ == n_) {
    g_ = g;
    eta_ = eta;
    return;
  }
  // The first draw's terms are written over the storage, as 0 + term.
  if (added_ == 1)
    sum_.resize(d, d);
  for (Eigen::Index j = 0; j < d; ++j) {
    auto column = sum_.col(j).tail(d - j).array();
    if (added_ == 1)
      column = g.tail(d - j).array() * eta(j) + 0.0;
    else
      column += g.tail(d - j).array() * eta(j);
  }
}

void normal_fullrank::scale_gradient::write(Eigen::MatrixXd& dst,
                                            bool zero_upper) const {
  const Eigen::Index d = q_.dimension_;
  for (Eigen::Index j = 0; j < d; ++j) {
    const Eigen::Index m = d - j;
    if (zero_upper)
      dst.col(j).head(j).setZero();
    auto column = dst.col(j).tail(m).array();
    // The mean of the draws' terms: one draw's is 0 + term, and a division
    // by one changes no value.
    if (n_ == 1)
      column = g_.tail(m).array() * eta_(j) + 0.0;
    else
      column = (sum_.col(j).tail(m).array() + g_.tail(m).array() * eta_(j))
               / static_cast<double>(n_);
    // d log |L_jj| / d L_jj = 1 / L_jj.
    dst(j, j) += inverse_diagonal_(j);
  }
}

void normal_fullrank::scale_gradient::move_into(normal_fullrank& grad) {
  const Eigen::Index d = q_.dimension_;
  // Read before grad, which may be q itself, is written.
  inverse_diagonal_ = q_.scale_.diagonal().cwiseInverse();
  if (added_ < 1) {
    // n < 1: no draw, and the mean of none is 0 / n.
    Eigen::MatrixXd L_grad
        = Eigen::MatrixXd::Zero(d, d) / static_cast<double>(n_);
    L_grad.diagonal() += inverse_diagonal_;
    check_scale(L_grad, q_.dimension_);
    grad.scale_.swap(L_grad);
    grad.zero_above_diagonal_ = true;
    return;
  }
  bool diagonal_nan = false;
  for (Eigen::Index j = 0; j < d && !diagonal_nan; ++j) {
    const double term = g_(j) * eta_(j);
    const double mean = n_ == 1 ? term + 0.0
                                : (sum_(j, j) + term) / static_cast<double>(n_);
    diagonal_nan = std::isnan(mean + inverse_diagonal_(j));
  }
  if (finite_terms_ && !diagonal_nan) {
    write(grad.scale_, !grad.zero_above_diagonal_);
  } else {
    // The checks may fail: the gradient is made aside and checked whole,
    // so that grad is unchanged when they do.
    Eigen::MatrixXd L_grad(d, d);
    write(L_grad, true);
    check_scale(L_grad, q_.dimension_);
    grad.scale_.swap(L_grad);
  }
  grad.zero_above_diagonal_ = true;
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
  Eigen::VectorXd result;
  if (zero_above_diagonal_ && eta.allFinite())
    lower_product(scale_, eta, result);
  else
    result = scale_ * eta;
  result += mu_;
  return result;
}

}  // namespace variational
}  // namespace vela
