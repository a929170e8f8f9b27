#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_NOT_NAN_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_NOT_NAN_HPP

#include "vela/lib/vela_math/err/elementwise_check.hpp"
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::domain_error at the first NaN in x (a number, a std::vector
 * or an Eigen expression of numbers; matrices are scanned row by row).
 */
template <typename T>
inline void check_not_nan(std::string_view function, std::string_view name,
                          const T& x) {
  // A NaN is the one value that differs from itself.
  internal::elementwise_check([](const auto& v) { return v == v; }, function,
                              name, x, "not nan");
}

}  // namespace math
}  // namespace vela

#endif
