#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_SIZE_MATCH_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_SIZE_MATCH_HPP

#include "vela/lib/vela_math/err/invalid_argument.hpp"
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace vela {
namespace math {
namespace internal {

/** Equality of two integers of any signedness, without wrap-around. */
template <typename T, typename U>
constexpr bool sizes_equal(T t, U u) noexcept {
  static_assert(std::is_integral<T>::value && std::is_integral<U>::value,
                "sizes are integers");
  if constexpr (std::is_signed<T>::value == std::is_signed<U>::value) {
    return t == u;
  } else if constexpr (std::is_signed<T>::value) {
    return t >= 0 && static_cast<std::make_unsigned_t<T>>(t) == u;
  } else {
    return u >= 0 && static_cast<std::make_unsigned_t<U>>(u) == t;
  }
}

template <typename T_i, typename T_j>
[[noreturn]] [[gnu::noinline, gnu::cold]] void throw_size_mismatch(
    std::string_view function, std::string_view expr_i,
    std::string_view name_i, T_i i, std::string_view expr_j,
    std::string_view name_j, T_j j) {
  std::string name(expr_i);
  name.append(name_i);
  std::ostringstream msg2;
  msg2 << ") and " << expr_j << name_j << " (" << j
       << ") must match in size";
  invalid_argument(function, name, i, "(", msg2.str());
}

}  // namespace internal

/**
 * Throws std::invalid_argument unless i equals j:
 * "<function>: <name_i> (<i>) and <name_j> (<j>) must match in size".
 */
template <typename T_i, typename T_j>
inline void check_size_match(std::string_view function, std::string_view name_i,
                             T_i i, std::string_view name_j, T_j j) {
  if (__builtin_expect(!internal::sizes_equal(i, j), 0)) {
    internal::throw_size_mismatch(function, std::string_view(), name_i, i,
                                  std::string_view(), name_j, j);
  }
}

/**
 * Expression form: each name is preceded by a text that says what was
 * measured, as in "Expecting a square matrix; rows of " + name.
 */
template <typename T_i, typename T_j>
inline void check_size_match(std::string_view function, std::string_view expr_i,
                             std::string_view name_i, T_i i,
                             std::string_view expr_j, std::string_view name_j,
                             T_j j) {
  if (__builtin_expect(!internal::sizes_equal(i, j), 0)) {
    internal::throw_size_mismatch(function, expr_i, name_i, i, expr_j, name_j,
                                  j);
  }
}

}  // namespace math
}  // namespace vela

#endif
