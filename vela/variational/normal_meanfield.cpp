/*
 * Implements a Gaussian with independent coordinates whose scale is held as omega = log sigma, so
 * sigma = exp(omega) is positive for finite omega. Setters and gradients pass through the static
 * checks here, while the three-argument-free constructors need none beyond the base. Draws become
 * parameters through transform_to, unchecked, or transform, which checks its input first. The
 * scale gradient gathers its sum over the draws and is finished once by move_into.
 */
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
    : gaussian_family(Eigen::VectorXd::Zero(n), Eigen::VectorXd::Zero(n)) {}

normal_meanfield::normal_meanfield(const Eigen::VectorXd& theta)
    : gaussian_family(theta, Eigen::VectorXd::Zero(theta.size())) {}

normal_meanfield::normal_meanfield(const Eigen::VectorXd& mu,
                                   const Eigen::VectorXd& omega)
    : gaussian_family(mu, omega) {
  // The base has already stored both vectors, so the checks read the members. Lengths come first:
  // sizes 3 and 2 are reported as a mismatch even if one vector holds a NaN.
  vela::math::check_size_match(name, "Dimension of mean vector", mu_.size(),
                               "Dimension of log std vector", scale_.size());
  vela::math::check_not_nan(name, "Mean vector", mu_);
  vela::math::check_not_nan(name, "Log std vector", scale_);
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

}  // namespace

void normal_meanfield::check_mu(const Eigen::VectorXd& mu, int dimension) {
  check_input("vela::variational::normal_meanfield::set_mu", mu, dimension);
}

void normal_meanfield::check_scale(const Eigen::VectorXd& omega,
                                   int dimension) {
  check_input("vela::variational::normal_meanfield::set_omega", omega,
              dimension);
}

void normal_meanfield::transform_to(const Eigen::VectorXd& eta,
                                    Eigen::VectorXd& zeta) const {
  zeta.array() = scale_.array().exp() * eta.array() + mu_.array();
}

void normal_meanfield::scale_gradient::move_into(normal_meanfield& grad) {
  // The mean, the chain rule through sigma = exp(omega), then
  // d H / d omega = 1.
  sum_ /= static_cast<double>(n_);
  // With n = 2, a sum of 3 and omega = 0, an entry goes 3 / 2 = 1.5, times exp(0) = 1, plus 1,
  // giving 2.5.
  sum_.array() *= q_.scale_.array().exp();
  sum_.array() += 1.0;
  // Checking before the swap leaves grad unchanged on a throw. The swap then leaves grad's former
  // scale in sum_, so a second call would not give the gradient again.
  check_scale(sum_, q_.dimension_);
  grad.scale_.swap(sum_);
}

double normal_meanfield::entropy() const {
  // Since log sigma is omega itself, the sum needs no logarithm and no guard against log 0.
  return 0.5 * static_cast<double>(dimension()) * one_plus_log_two_pi
         + scale_.sum();
}

Eigen::VectorXd normal_meanfield::transform(const Eigen::VectorXd& eta) const {
  static constexpr const char* function
      = "vela::variational::normal_meanfield::transform";
  vela::math::check_size_match(function, "Dimension of mean vector",
                               dimension(), "Dimension of input vector",
                               eta.size());
  vela::math::check_not_nan(function, "Input vector", eta);
  return (eta.array().cwiseProduct(scale_.array().exp()) + mu_.array())
      .matrix();
}

}  // namespace variational
}  // namespace vela
