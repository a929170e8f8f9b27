#ifndef VELA_LIB_VELA_MATH_ERR_THROW_DOMAIN_ERROR_HPP
#define VELA_LIB_VELA_MATH_ERR_THROW_DOMAIN_ERROR_HPP

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vela {
namespace math {

/**
 * Throws std::domain_error with the message
 * function + ": " + name + " " + msg1 + y + msg2.
 *
 * Kept out of line and marked cold: the checks call it only on failure, so
 * their passing path stays a bare comparison.
 */
template <typename T>
[[noreturn]] [[gnu::noinline, gnu::cold]] void throw_domain_error(
    std::string_view function, std::string_view name, const T& y,
    std::string_view msg1, std::string_view msg2) {
  std::ostringstream message;
  message << function << ": " << name << " " << msg1 << y << msg2;
  throw std::domain_error(message.str());
}

/** As the five-argument form, with an empty msg2. */
template <typename T>
[[noreturn]] [[gnu::noinline, gnu::cold]] void throw_domain_error(
    std::string_view function, std::string_view name, const T& y,
    std::string_view msg1) {
  throw_domain_error(function, name, y, msg1, std::string_view());
}

}  // namespace math
}  // namespace vela

#endif
