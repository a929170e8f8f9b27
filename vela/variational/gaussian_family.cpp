#include "vela/variational/gaussian_family.hpp"

#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/variational/normal_fullrank.hpp"
#include "vela/variational/normal_meanfield.hpp"

#include <cmath>
#include <string>

namespace vela {
namespace variational {
namespace internal {

namespace {

/**
 * The ascent's step over the n elements at p, h and g, in one pass where
 * the element-wise expressions take two:
 *   h_i = first ? h_i + g_i^2 : 0.9 h_i + 0.1 g_i^2,
 *   p_i = p_i + (eta_scaled g_i) / (sqrt(h_i) + 1),
 * with exactly those operations, so that the width of the packets (Eigen's
 * for double, and one element for the rest) changes no bit. The square
 * root and the division bound its speed.
 */
void step_elements(Eigen::Index n, double* p, double* h, const double* g,
                   double eta_scaled, bool first) {
  namespace ei = Eigen::internal;
  using packet = ei::packet_traits<double>::type;
  constexpr Eigen::Index width = ei::packet_traits<double>::size;
  const auto element = [&](Eigen::Index i, auto width_tag) {
    using T = decltype(width_tag);
    const T g_i = ei::ploadu<T>(g + i);
    const T g_sq = ei::pmul(g_i, g_i);
    T h_i = ei::ploadu<T>(h + i);
    if (first)
      h_i = ei::padd(h_i, g_sq);
    else
      h_i = ei::padd(ei::pmul(ei::pset1<T>(0.9), h_i),
                     ei::pmul(ei::pset1<T>(0.1), g_sq));
    ei::pstoreu(h + i, h_i);
    const T move = ei::pdiv(ei::pmul(ei::pset1<T>(eta_scaled), g_i),
                            ei::padd(ei::psqrt(h_i), ei::pset1<T>(1.0)));
    ei::pstoreu(p + i, ei::padd(ei::ploadu<T>(p + i), move));
  };
  Eigen::Index i = 0;
  for (; i + width <= n; i += width)
    element(i, packet());
  for (; i < n; ++i)
    element(i, 0.0);
}

}  // namespace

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
  const auto step = [&](Eigen::Index n, double* p, double* h,
                        const double* g) {
    step_elements(n, p, h, g, eta_scaled, first);
  };
  step(mu_.size(), mu_.data(), history.mu_.data(), grad.mu_.data());
  if constexpr (Scale::ColsAtCompileTime == 1) {
    step(scale_.size(), scale_.data(), history.scale_.data(),
         grad.scale_.data());
  } else if (grad.zero_above_diagonal_ && history.zero_above_diagonal_) {
    // With g = h = 0 above the diagonal, h stays 0 there and the factor
    // moves by 0: the step is that of the lower triangle, column by column.
    for (Eigen::Index j = 0; j < dimension_; ++j)
      step(dimension_ - j, &scale_(j, j), &history.scale_(j, j),
           &grad.scale_(j, j));
  } else {
    step(scale_.size(), scale_.data(), history.scale_.data(),
         grad.scale_.data());
    zero_above_diagonal_ = false;
    history.zero_above_diagonal_ = false;
  }
}

template class gaussian_family<normal_meanfield, Eigen::VectorXd>;
template class gaussian_family<normal_fullrank, Eigen::MatrixXd>;

}  // namespace internal
}  // namespace variational
}  // namespace vela
