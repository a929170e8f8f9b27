#ifndef VELA_LIB_VELA_MATH_ERR_ELEMENTWISE_THROW_DOMAIN_ERROR_HPP
#define VELA_LIB_VELA_MATH_ERR_ELEMENTWISE_THROW_DOMAIN_ERROR_HPP

#include <sstream>
#include <stdexcept>

namespace vela {
namespace math {
namespace internal {

/**
 * Throws std::domain_error whose message is the pieces written one after
 * the other with default stream formatting. The element checks pass their
 * pieces by reference, so nothing is formatted unless a check fails.
 */
template <typename... Pieces>
[[noreturn]] [[gnu::noinline, gnu::cold]] void elementwise_throw_domain_error(
    const Pieces&... pieces) {
  std::ostringstream message;
  (message << ... << pieces);
  throw std::domain_error(message.str());
}

}  // namespace internal
}  // namespace math
}  // namespace vela

#endif
