#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_FINITE_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_FINITE_HPP

#include "vela/lib/vela_math/err/elementwise_check.hpp"
#include <cmath>
#include <limits>
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::domain_error unless every value of x (a number, a
 * std::vector or an Eigen expression of numbers) is finite: |v| must not
 * exceed the largest finite double, which fails infinities and NaN alike.
 */
template <typename T>
inline void check_finite(std::string_view function, std::string_view name,
                         const T& x) {
  internal::elementwise_check(
      [](const auto& v) {
        return std::fabs(static_cast<double>(v))
               <= std::numeric_limits<double>::max();
      },
      function, name, x, "finite");
}

}  // namespace math
}  // namespace vela

#endif
