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
    : mu_(Eigen::VectorXd::Zero(n)),
      L_chol_(Eigen::MatrixXd::Zero(n, n)),
      dimension_(static_cast<int>(n)) {}

normal_fullrank::normal_fullrank(const Eigen::VectorXd& theta)
    : mu_(theta),
      L_chol_(Eigen::MatrixXd::Identity(theta.size(), theta.size())),
      dimension_(static_cast<int>(theta.size())) {}

normal_fullrank::normal_fullrank(const Eigen::VectorXd& mu,
                                 const Eigen::MatrixXd& L_chol)
    : mu_(mu), L_chol_(L_chol), dimension_(static_cast<int>(mu.size())) {
  static constexpr const char* function = "vela::variational::normal_fullrank";
  vela::math::check_not_nan(function, "Mean vector", mu_);
  vela::math::check_size_match(function, "Dimension of input vector",
                               mu_.size(), "Dimension of current vector",
                               dimension_);
  check_factor(function, dimension_, L_chol_);
}

namespace {

/** The checks of set_mu: NaN first, then the size. */
void check_mu(const Eigen::VectorXd& mu, int dimension) {
  static constexpr const char* function = "vela::variational::set_mu";
  vela::math::check_not_nan(function, "Mean vector", mu);
  vela::math::check_size_match(function, "Dimension of input vector",
                               mu.size(), "Dimension of current vector",
                               dimension);
}

constexpr const char* set_L_chol_function = "vela::variational::set_L_chol";

}  // namespace

void normal_fullrank::set_mu(const Eigen::VectorXd& mu) {
  check_mu(mu, dimension_);
  mu_ = mu;
}

void normal_fullrank::set_L_chol(const Eigen::MatrixXd& L_chol) {
  check_factor(set_L_chol_function, dimension_, L_chol);
  L_chol_ = L_chol;
}

void normal_fullrank::assign_checked(Eigen::VectorXd& mu,
                                     Eigen::MatrixXd& L_chol) {
  check_mu(mu, dimension_);
  check_factor(set_L_chol_function, dimension_, L_chol);
  mu_.swap(mu);
  L_chol_.swap(L_chol);
}

void normal_fullrank::set_to_zero() {
  mu_ = Eigen::VectorXd::Zero(dimension_);
  L_chol_ = Eigen::MatrixXd::Zero(dimension_, dimension_);
}

normal_fullrank normal_fullrank::square() const {
  return normal_fullrank(Eigen::VectorXd(mu_.array().square()),
                         Eigen::MatrixXd(L_chol_.array().square()));
}

normal_fullrank normal_fullrank::sqrt() const {
  return normal_fullrank(Eigen::VectorXd(mu_.array().sqrt()),
                         Eigen::MatrixXd(L_chol_.array().sqrt()));
}

normal_fullrank& normal_fullrank::operator=(const normal_fullrank& rhs) {
  vela::math::check_size_match("vela::variational::normal_fullrank::operator=",
                               "Dimension of lhs", dimension_,
                               "Dimension of rhs", rhs.dimension());
  mu_ = rhs.mu_;
  L_chol_ = rhs.L_chol_;
  return *this;
}

normal_fullrank& normal_fullrank::operator+=(const normal_fullrank& rhs) {
  vela::math::check_size_match(
      "vela::variational::normal_fullrank::operator+=", "Dimension of lhs",
      dimension_, "Dimension of rhs", rhs.dimension());
  mu_ += rhs.mu_;
  L_chol_ += rhs.L_chol_;
  return *this;
}

normal_fullrank& normal_fullrank::operator/=(const normal_fullrank& rhs) {
  vela::math::check_size_match(
      "vela::variational::normal_fullrank::operator/=", "Dimension of lhs",
      dimension_, "Dimension of rhs", rhs.dimension());
  mu_.array() /= rhs.mu_.array();
  L_chol_.array() /= rhs.L_chol_.array();
  return *this;
}

normal_fullrank& normal_fullrank::operator+=(double scalar) {
  mu_.array() += scalar;
  L_chol_.array() += scalar;
  return *this;
}

normal_fullrank& normal_fullrank::operator*=(double scalar) {
  mu_ *= scalar;
  L_chol_ *= scalar;
  return *this;
}

void normal_fullrank::ascent_step(const normal_fullrank& grad,
                               normal_fullrank& history, double eta_scaled,
                               bool first) {
  static constexpr const char* function
      = "vela::variational::normal_fullrank::operator+=";
  vela::math::check_size_match(function, "Dimension of lhs",
                               history.dimension(), "Dimension of rhs",
                               grad.dimension());
  vela::math::check_size_match(function, "Dimension of lhs", dimension_,
                               "Dimension of rhs", grad.dimension());
  const auto step = [&](auto&& param, auto&& h, const auto& g) {
    if (first)
      h += g.square();
    else
      h = 0.9 * h + 0.1 * g.square();
    param += (eta_scaled * g) / (h.sqrt() + 1.0);
  };
  step(mu_.array(), history.mu_.array(), grad.mu_.array());
  step(L_chol_.array(), history.L_chol_.array(), grad.L_chol_.array());
}

double normal_fullrank::entropy() const {
  double result = static_cast<double>(dimension()) * half_one_plus_log_two_pi;
  for (int d = 0; d < dimension(); ++d) {
    // A zero on the diagonal is skipped rather than taken as log 0.
    if (L_chol_(d, d) != 0.0)
      result += std::log(std::fabs(L_chol_(d, d)));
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
  Eigen::VectorXd result = L_chol_ * eta;
  result += mu_;
  return result;
}

normal_fullrank operator+(normal_fullrank lhs, const normal_fullrank& rhs) {
  return lhs += rhs;
}

normal_fullrank operator/(normal_fullrank lhs, const normal_fullrank& rhs) {
  return lhs /= rhs;
}

normal_fullrank operator+(double scalar, normal_fullrank rhs) {
  return rhs += scalar;
}

normal_fullrank operator*(double scalar, normal_fullrank rhs) {
  return rhs *= scalar;
}

}  // namespace variational
}  // namespace vela
