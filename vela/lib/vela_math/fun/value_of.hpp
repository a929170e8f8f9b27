#ifndef VELA_LIB_VELA_MATH_FUN_VALUE_OF_HPP
#define VELA_LIB_VELA_MATH_FUN_VALUE_OF_HPP

#include "vela/lib/vela_math/rev/var.hpp"
#include <Eigen/Core>
#include <type_traits>

namespace vela {
namespace math {

/** The value of a number: itself. */
template <typename T, std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
inline T value_of(T x) noexcept {
  return x;
}

/** The value of a differentiable scalar. */
inline double value_of(const var& x) noexcept { return x.val(); }

/**
 * The values of an Eigen expression: the expression itself for doubles
 * (no copy), a lazy view of the node values for var.
 */
template <typename Derived>
inline decltype(auto) value_of(const Eigen::MatrixBase<Derived>& x) {
  if constexpr (std::is_same<typename Derived::Scalar, var>::value) {
    return x.derived().unaryExpr([](const var& v) { return v.val(); });
  } else {
    return (x.derived());
  }
}

}  // namespace math
}  // namespace vela

#endif
