#ifndef VELA_LIB_VELA_MATH_ERR_OUT_OF_RANGE_HPP
#define VELA_LIB_VELA_MATH_ERR_OUT_OF_RANGE_HPP

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::out_of_range for a 1-based index outside [1, max]; an empty
 * container (max 0) gets its own wording because no index is valid.
 */
[[noreturn]] [[gnu::noinline, gnu::cold]] inline void out_of_range(
    std::string_view function, int max, int index, std::string_view msg1,
    std::string_view msg2) {
  std::ostringstream message;
  message << function << ": accessing element out of range. "
          << "index " << index << " out of range; ";
  if (max == 0) {
    message << "container is empty and cannot be indexed";
  } else {
    message << "expecting index to be between " << 1 << " and " << max;
  }
  message << msg1 << msg2;
  throw std::out_of_range(message.str());
}

}  // namespace math
}  // namespace vela

#endif
