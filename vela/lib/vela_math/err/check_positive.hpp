#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_POSITIVE_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_POSITIVE_HPP

#include "vela/lib/vela_math/err/elementwise_check.hpp"
#include "vela/lib/vela_math/err/invalid_argument.hpp"
#include <string>
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::domain_error unless every value of x is strictly positive
 * (NaN fails). Integers are compared as doubles.
 */
template <typename T>
inline void check_positive(std::string_view function, std::string_view name,
                           const T& x) {
  internal::elementwise_check(
      [](const auto& v) { return static_cast<double>(v) > 0; }, function,
      name, x, "positive");
}

namespace internal {
[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throw_non_positive_size(
    std::string_view function, std::string_view name, std::string_view expr,
    int size) {
  std::string msg2("; dimension size expression = ");
  msg2.append(expr);
  invalid_argument(function, name, size, "must have a positive size, but is ",
                   msg2);
}
}  // namespace internal

/**
 * Size form: throws std::invalid_argument unless size > 0; expr names the
 * dimension that was measured (for example "rows").
 */
inline void check_positive(std::string_view function, std::string_view name,
                           std::string_view expr, int size) {
  if (__builtin_expect(size <= 0, 0)) {
    internal::throw_non_positive_size(function, name, expr, size);
  }
}

}  // namespace math
}  // namespace vela

#endif
