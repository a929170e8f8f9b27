#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_RANGE_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_RANGE_HPP

#include "vela/lib/vela_math/err/out_of_range.hpp"
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::out_of_range unless 1 <= index <= max. The container's name
 * is accepted for symmetry with the other checks; the message does not use
 * it.
 */
inline void check_range(std::string_view function, std::string_view /*name*/,
                        int max, int index) {
  if (__builtin_expect(index < 1 || index > max, 0)) {
    out_of_range(function, max, index, "", "");
  }
}

}  // namespace math
}  // namespace vela

#endif
