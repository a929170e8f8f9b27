#include "vela/variational/normal_meanfield.hpp"

#include "vela/lib/vela_math/err/check_not_nan.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"

namespace vela {
namespace variational {

namespace {
// D/2 (1 + log 2 pi) is the entropy of D independent unit normals.
constexpr double one_plus_log_two_pi = 2.8378770664093453;
}  // namespace

normal_meanfield::normal_meanfield(std::size_t n)
    : mu_(Eigen::VectorXd::Zero(n)),
      omega_(Eigen::VectorXd::Zero(n)),
      dimension_(static_cast<int>(n)) {}

normal_meanfield::normal_meanfield(const Eigen::VectorXd& theta)
    : mu_(theta),
      omega_(Eigen::VectorXd::Zero(theta.size())),
      dimension_(static_cast<int>(theta.size())) {}

normal_meanfield::normal_meanfield(const Eigen::VectorXd& mu,
                                   const Eigen::VectorXd& omega)
    : mu_(mu), omega_(omega), dimension_(static_cast<int>(mu.size())) {
  static constexpr const char* function = "vela::variational::normal_meanfield";
  vela::math::check_size_match(function, "Dimension of mean vector",
                               mu_.size(), "Dimension of log std vector",
                               omega_.size());
  vela::math::check_not_nan(function, "Mean vector", mu_);
  vela::math::check_not_nan(function, "Log std vector", omega_);
}

namespace {

/** The checks of set_mu and set_omega, under their function texts. */
void check_input(const char* function, const Eigen::VectorXd& v,
                 int dimension) {
  vela::math::check_size_match(function, "Dimension of input vector",
                               v.size(), "Dimension of current vector",
                               dimension);
  vela::math::check_not_nan(function, "Input vector", v);
}

constexpr const char* set_mu_function
    = "vela::variational::normal_meanfield::set_mu";
constexpr const char* set_omega_function
    = "vela::variational::normal_meanfield::set_omega";

}  // namespace

void normal_meanfield::set_mu(const Eigen::VectorXd& mu) {
  check_input(set_mu_function, mu, dimension_);
  mu_ = mu;
}

void normal_meanfield::set_omega(const Eigen::VectorXd& omega) {
  check_input(set_omega_function, omega, dimension_);
  omega_ = omega;
}

void normal_meanfield::assign_checked(Eigen::VectorXd& mu,
                                      Eigen::VectorXd& omega) {
  check_input(set_mu_function, mu, dimension_);
  check_input(set_omega_function, omega, dimension_);
  mu_.swap(mu);
  omega_.swap(omega);
}

void normal_meanfield::set_to_zero() {
  mu_ = Eigen::VectorXd::Zero(dimension_);
  omega_ = Eigen::VectorXd::Zero(dimension_);
}

normal_meanfield normal_meanfield::square() const {
  return normal_meanfield(Eigen::VectorXd(mu_.array().square()),
                          Eigen::VectorXd(omega_.array().square()));
}

normal_meanfield normal_meanfield::sqrt() const {
  return normal_meanfield(Eigen::VectorXd(mu_.array().sqrt()),
                          Eigen::VectorXd(omega_.array().sqrt()));
}

normal_meanfield& normal_meanfield::operator=(const normal_meanfield& rhs) {
  vela::math::check_size_match("vela::variational::normal_meanfield::operator=",
                               "Dimension of lhs", dimension_,
                               "Dimension of rhs", rhs.dimension());
  mu_ = rhs.mu_;
  omega_ = rhs.omega_;
  return *this;
}

normal_meanfield& normal_meanfield::operator+=(const normal_meanfield& rhs) {
  vela::math::check_size_match(
      "vela::variational::normal_meanfield::operator+=", "Dimension of lhs",
      dimension_, "Dimension of rhs", rhs.dimension());
  mu_ += rhs.mu_;
  omega_ += rhs.omega_;
  return *this;
}

normal_meanfield& normal_meanfield::operator/=(const normal_meanfield& rhs) {
  vela::math::check_size_match(
      "vela::variational::normal_meanfield::operator/=", "Dimension of lhs",
      dimension_, "Dimension of rhs", rhs.dimension());
  mu_.array() /= rhs.mu_.array();
  omega_.array() /= rhs.omega_.array();
  return *this;
}

normal_meanfield& normal_meanfield::operator+=(double scalar) {
  mu_.array() += scalar;
  omega_.array() += scalar;
  return *this;
}

normal_meanfield& normal_meanfield::operator*=(double scalar) {
  mu_ *= scalar;
  omega_ *= scalar;
  return *this;
}

void normal_meanfield::ascent_step(const normal_meanfield& grad,
                               normal_meanfield& history, double eta_scaled,
                               bool first) {
  static constexpr const char* function
      = "vela::variational::normal_meanfield::operator+=";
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
  step(omega_.array(), history.omega_.array(), grad.omega_.array());
}

double normal_meanfield::entropy() const {
  return 0.5 * static_cast<double>(dimension()) * one_plus_log_two_pi
         + omega_.sum();
}

Eigen::VectorXd normal_meanfield::transform(const Eigen::VectorXd& eta) const {
  static constexpr const char* function
      = "vela::variational::normal_meanfield::transform";
  vela::math::check_size_match(function, "Dimension of mean vector",
                               dimension(), "Dimension of input vector",
                               eta.size());
  vela::math::check_not_nan(function, "Input vector", eta);
  return (eta.array().cwiseProduct(omega_.array().exp()) + mu_.array())
      .matrix();
}

normal_meanfield operator+(normal_meanfield lhs, const normal_meanfield& rhs) {
  return lhs += rhs;
}

normal_meanfield operator/(normal_meanfield lhs, const normal_meanfield& rhs) {
  return lhs /= rhs;
}

normal_meanfield operator+(double scalar, normal_meanfield rhs) {
  return rhs += scalar;
}

normal_meanfield operator*(double scalar, normal_meanfield rhs) {
  return rhs *= scalar;
}

}  // namespace variational
}  // namespace vela
