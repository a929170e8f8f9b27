#ifndef VELA_LIB_VELA_MATH_ERR_VALIDATE_NON_NEGATIVE_INDEX_HPP
#define VELA_LIB_VELA_MATH_ERR_VALIDATE_NON_NEGATIVE_INDEX_HPP

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vela {
namespace math {
namespace internal {

[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throw_negative_dimension(
    std::string_view var_name, std::string_view expr, int val) {
  std::ostringstream message;
  message << "Found negative dimension size in variable declaration"
          << "; variable=" << var_name << "; dimension size expression="
          << expr << "; expression value=" << val;
  throw std::invalid_argument(message.str());
}

}  // namespace internal

/**
 * Throws std::invalid_argument when a declared dimension is negative; the
 * message names the variable and the dimension's expression, without a
 * function prefix.
 */
inline void validate_non_negative_index(std::string_view var_name,
                                        std::string_view expr, int val) {
  if (__builtin_expect(val < 0, 0)) {
    internal::throw_negative_dimension(var_name, expr, val);
  }
}

}  // namespace math
}  // namespace vela

#endif
