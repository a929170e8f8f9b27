#include "vela/variational/gaussian_family.hpp"

#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/variational/normal_fullrank.hpp"
#include "vela/variational/normal_meanfield.hpp"

#include <cmath>
#include <string>

namespace vela {
namespace variational {
namespace internal {

template <class Derived, class Scale>
void gaussian_family<Derived, Scale>::set_mu(const Eigen::VectorXd& mu) {
  Derived::check_mu(mu, dimension_);
  mu_ = mu;
}

template <class Derived, class Scale>
void gaussian_family<Derived, Scale>::set_scale(const Scale& scale) {
  Derived::check_scale(scale, dimension_);
  scale_ = scale;
  zero_above_diagonal_ = true;
}

template <class Derived, class Scale>
void gaussian_family<Derived, Scale>::set_to_zero() {
  mu_ = Eigen::VectorXd::Zero(dimension_);
  scale_ = zero_scale(dimension_);
  zero_above_diagonal_ = true;
}

template <class Derived, class Scale>
Derived gaussian_family<Derived, Scale>::square() const {
  return Derived(Eigen::VectorXd(mu_.array().square()),
                 Scale(scale_.array().square()));
}

template <class Derived, class Scale>
Derived gaussian_family<Derived, Scale>::sqrt() const {
  return Derived(Eigen::VectorXd(mu_.array().sqrt()),
                 Scale(scale_.array().sqrt()));
}

template <class Derived, class Scale>
gaussian_family<Derived, Scale>& gaussian_family<Derived, Scale>::operator=(
    const gaussian_family& rhs) {
  check_rhs(texts().assign, rhs);
  mu_ = rhs.mu_;
  scale_ = rhs.scale_;
  zero_above_diagonal_ = rhs.zero_above_diagonal_;
  return *this;
}

template <class Derived, class Scale>
Derived& gaussian_family<Derived, Scale>::operator+=(const Derived& rhs) {
  check_rhs(texts().add, rhs);
  mu_ += rhs.mu_;
  scale_ += rhs.scale_;
  zero_above_diagonal_ = zero_above_diagonal_ && rhs.zero_above_diagonal_;
  return derived();
}

template <class Derived, class Scale>
Derived& gaussian_family<Derived, Scale>::operator/=(const Derived& rhs) {
  check_rhs(texts().divide, rhs);
  mu_.array() /= rhs.mu_.array();
  scale_.array() /= rhs.scale_.array();
  zero_above_diagonal_ = false;  // 0 / 0 is NaN
  return derived();
}

template <class Derived, class Scale>
Derived& gaussian_family<Derived, Scale>::operator+=(double scalar) {
  mu_.array() += scalar;
  scale_.array() += scalar;
  zero_above_diagonal_ = zero_above_diagonal_ && scalar == 0.0;
  return derived();
}

template <class Derived, class Scale>
Derived& gaussian_family<Derived, Scale>::operator*=(double scalar) {
  mu_ *= scalar;
  scale_ *= scalar;
  zero_above_diagonal_ = zero_above_diagonal_ && std::isfinite(scalar);
  return derived();
}

template <class Derived, class Scale>
void gaussian_family<Derived, Scale>::ascent_step(const Derived& grad,
                                                  Derived& history,
                                                  double eta_scaled,
                                                  bool first) {
  // The size checks are those of the += the step stands for.
  const std::string& function = texts().add;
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
  if constexpr (Scale::ColsAtCompileTime == 1) {
    step(scale_.array(), history.scale_.array(), grad.scale_.array());
  } else if (grad.zero_above_diagonal_ && history.zero_above_diagonal_) {
    // With g = h = 0 above the diagonal, h stays 0 there and the factor
    // moves by 0: the step is that of the lower triangle, column by column.
    for (Eigen::Index j = 0; j < dimension_; ++j) {
      const Eigen::Index m = dimension_ - j;
      step(scale_.col(j).tail(m).array(),
           history.scale_.col(j).tail(m).array(),
           grad.scale_.col(j).tail(m).array());
    }
  } else {
    step(scale_.array(), history.scale_.array(), grad.scale_.array());
    zero_above_diagonal_ = false;
    history.zero_above_diagonal_ = false;
  }
}

template class gaussian_family<normal_meanfield, Eigen::VectorXd>;
template class gaussian_family<normal_fullrank, Eigen::MatrixXd>;

}  // namespace internal
}  // namespace variational
}  // namespace vela
