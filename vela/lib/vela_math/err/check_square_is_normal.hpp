#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_SQUARE_IS_NORMAL_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_SQUARE_IS_NORMAL_HPP

#include "vela/lib/vela_math/err/elementwise_check.hpp"
#include <cmath>
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::domain_error unless the square of every value of x is a
 * finite normal double, that is 2^-511 <= |v| <= about 1.34e154. A
 * variance diag(s .* s) outside that range is 0, subnormal, infinite or
 * NaN, and the factorisation of the density treats a subnormal pivot as
 * zero, so the density would drop its term or turn into NaN.
 */
template <typename T>
inline void check_square_is_normal(std::string_view function,
                                   std::string_view name, const T& x) {
  internal::elementwise_check(
      [](double v) { return std::isnormal(v * v); }, function, name, x,
      "a scale whose square is a finite normal double, of magnitude between "
      "about 1.5e-154 and 1.3e+154");
}

}  // namespace math
}  // namespace vela

#endif
