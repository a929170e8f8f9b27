#ifndef VELA_VARIATIONAL_GAUSSIAN_FAMILY_HPP
#define VELA_VARIATIONAL_GAUSSIAN_FAMILY_HPP

// What the two Gaussian families share: a mean vector mu and one more
// parameter, the scale (the log standard deviations omega of the mean-field
// family, a vector, or the Cholesky factor L of the full-rank one, a
// matrix); the element-wise arithmetic of the ascent over both; the setters
// with their checks; and the frame of the Monte Carlo ELBO gradient.
//
// The family itself (Derived) gives its constructors, entropy and
// transform, and, for this base:
//   name                  its function text, "vela::variational::<class>",
//                         which the shared operations' texts extend;
//   check_mu, check_scale the checks of set_mu and of the scale's setter;
//   transform_to          transform without its checks, into storage;
//   scale_gradient        the scale's part of calc_grad, made for a family
//                         and a draw count: add(g, eta) takes one draw's
//                         terms, and move_into(grad) makes the gradient of
//                         the draws (the mean, the chain rule, the
//                         entropy's share), runs the scale setter's checks
//                         on it and only then writes it into grad.

#include "vela/callbacks/logger.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/variational/base_family.hpp"
#include "vela/variational/elbo_grad_draws.hpp"

#include <Eigen/Dense>
#include <string>
#include <utility>

namespace vela {
namespace variational {
namespace internal {

template <class Derived, class Scale>
class gaussian_family : public base_family {
 public:
  int dimension() const override { return dimension_; }
  const Eigen::VectorXd& mean() const override { return mu_; }

  void set_mu(const Eigen::VectorXd& mu);
  /** mu and the scale set to zeros of the family's dimension. */
  void set_to_zero();

  /** The element-wise squares or square roots of mu and the scale, through
      the checking constructor. */
  Derived square() const;
  Derived sqrt() const;

  /** The element-wise arithmetic of the ascent. The family forms check that
      the dimensions match and leave *this unchanged when not. */
  gaussian_family& operator=(const gaussian_family& rhs);
  Derived& operator+=(const Derived& rhs);
  Derived& operator/=(const Derived& rhs);
  Derived& operator+=(double scalar);
  Derived& operator*=(double scalar);

  friend Derived operator+(Derived lhs, const Derived& rhs) {
    return lhs += rhs;
  }
  friend Derived operator/(Derived lhs, const Derived& rhs) {
    return lhs /= rhs;
  }
  friend Derived operator+(double scalar, Derived rhs) { return rhs += scalar; }
  friend Derived operator*(double scalar, Derived rhs) { return rhs *= scalar; }

  /**
   * One adaptive step of the ascent, in place and element by element:
   *   history = first ? history + g^2 : 0.9 history + 0.1 g^2,
   *   *this  += eta_scaled g / (1 + sqrt(history)).
   * It rounds exactly as the same step written with the arithmetic above,
   * without that expression's five temporaries, which for a full-rank
   * family are D x D matrices. When grad and history are known to be zero
   * above the diagonal, as every gradient of calc_grad and every history
   * made of them is, the step leaves the factors' upper triangles out.
   * grad, history and *this are three different families.
   */
  void ascent_step(const Derived& grad, Derived& history, double eta_scaled,
                   bool first);

  /**
   * Monte Carlo gradient of the ELBO over n draws of zeta = transform(eta):
   * the mean of grad log p(zeta) for mu, and for the scale the family's
   * terms of each draw averaged and completed by the family.
   *
   * @param elbo_grad receives the gradient in its mu and scale; unchanged
   *   when this throws
   * @param theta the engine's parameter vector, only its length is used
   * @throw std::invalid_argument when the dimensions differ
   * @throw std::domain_error after 10 n dropped draws, or when the averaged
   *   gradient fails the setters' checks (a NaN, for instance)
   */
  template <class M, class BaseRNG>
  void calc_grad(Derived& elbo_grad, M& model, Eigen::VectorXd& theta, int n,
                 BaseRNG& rng, vela::callbacks::logger& logger) const {
    const std::string& function = texts().calc_grad;
    vela::math::check_size_match(function, "Dimension of elbo_grad",
                                 elbo_grad.dimension(),
                                 "Dimension of variational q", dimension_);
    vela::math::check_size_match(function, "Dimension of variational q",
                                 dimension_, "Dimension of variables in model",
                                 theta.size());
    Eigen::VectorXd mu_grad = Eigen::VectorXd::Zero(dimension_);
    typename Derived::scale_gradient scale_grad(derived(), n);
    internal::elbo_grad_draws(
        function, model, dimension_, n, rng, logger,
        [this](const Eigen::VectorXd& eta, Eigen::VectorXd& zeta) {
          derived().transform_to(eta, zeta);
        },
        [&](const Eigen::VectorXd& g, const Eigen::VectorXd& eta) {
          mu_grad += g;
          scale_grad.add(g, eta);
        });
    mu_grad /= static_cast<double>(n);
    // set_mu's checks run before the scale's, and both before either part
    // of elbo_grad changes.
    Derived::check_mu(mu_grad, dimension_);
    scale_grad.move_into(elbo_grad);
    elbo_grad.mu_.swap(mu_grad);
  }

 protected:
  gaussian_family(Eigen::VectorXd mu, Scale scale)
      : mu_(std::move(mu)),
        scale_(std::move(scale)),
        dimension_(static_cast<int>(mu_.size())) {}
  gaussian_family(const gaussian_family&) = default;
  ~gaussian_family() = default;

  /** The setter of the scale (set_omega, set_L_chol). */
  void set_scale(const Scale& scale);


  Eigen::VectorXd mu_;
  Scale scale_;
  int dimension_;
  /** For a factor: known to be zero above the diagonal, as every
      constructor and setter leaves it and some arithmetic does not (1 + q,
      for one). Where it is known, the work on the factor leaves the upper
      triangle out. A vector scale has no upper triangle, and nothing reads
      the flag for it. */
  bool zero_above_diagonal_ = true;

 private:
  /** The function texts of the shared operations' messages: the family's
      name followed by the operation's. */
  struct function_texts {
    std::string assign, add, divide, calc_grad;
  };
  static const function_texts& texts() {
    static const function_texts t{std::string(Derived::name) + "::operator=",
                                  std::string(Derived::name) + "::operator+=",
                                  std::string(Derived::name) + "::operator/=",
                                  std::string(Derived::name) + "::calc_grad"};
    return t;
  }

  /** The size check of the compound operators and the assignment. */
  void check_rhs(const std::string& function,
                 const gaussian_family& rhs) const {
    vela::math::check_size_match(function, "Dimension of lhs", dimension_,
                                 "Dimension of rhs", rhs.dimension());
  }

  /** Zeros in the shape of the scale of a family of dimension d. */
  static Scale zero_scale(Eigen::Index d) {
    if constexpr (Scale::ColsAtCompileTime == 1)
      return Scale::Zero(d);
    else
      return Scale::Zero(d, d);
  }

  const Derived& derived() const { return static_cast<const Derived&>(*this); }
  Derived& derived() { return static_cast<Derived&>(*this); }
};

}  // namespace internal
}  // namespace variational
}  // namespace vela

#endif
