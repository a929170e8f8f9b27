#ifndef VELA_LIB_VELA_MATH_ERR_INVALID_ARGUMENT_HPP
#define VELA_LIB_VELA_MATH_ERR_INVALID_ARGUMENT_HPP

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::invalid_argument with the message
 * function + ": " + name + " " + msg1 + y + msg2.
 */
template <typename T>
[[noreturn]] [[gnu::noinline, gnu::cold]] void invalid_argument(
    std::string_view function, std::string_view name, const T& y,
    std::string_view msg1, std::string_view msg2) {
  std::ostringstream message;
  message << function << ": " << name << " " << msg1 << y << msg2;
  throw std::invalid_argument(message.str());
}

}  // namespace math
}  // namespace vela

#endif
