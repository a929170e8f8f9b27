#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_LESS_OR_EQUAL_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_LESS_OR_EQUAL_HPP

#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vela {
namespace math {
namespace internal {

[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throw_not_less_or_equal(
    std::string_view function, std::string_view name, std::uint64_t y,
    std::uint64_t high) {
  // The bound is printed with six decimals ("%f"), unlike every other number
  // in the check messages; readers of the context errors see "1.000000".
  const double bound = static_cast<double>(high);
  const int length = std::snprintf(nullptr, 0, "%f", bound);
  std::string printed(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&printed[0], printed.size(), "%f", bound);
  printed.resize(static_cast<std::size_t>(length));
  throw_domain_error(function, name, y, "is ",
                     ", but must be less than or equal to " + printed);
}

}  // namespace internal

/**
 * Throws std::domain_error unless y <= high:
 * "<function>: <name> is <y>, but must be less than or equal to <high>".
 */
inline void check_less_or_equal(std::string_view function,
                                std::string_view name, std::uint64_t y,
                                std::uint64_t high) {
  if (__builtin_expect(y > high, 0)) {
    internal::throw_not_less_or_equal(function, name, y, high);
  }
}

}  // namespace math
}  // namespace vela

#endif
