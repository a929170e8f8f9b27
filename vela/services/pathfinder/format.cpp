#include "vela/services/pathfinder/format.hpp"

#include <cstdio>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

std::string format_f(double x) {
  // "%f" of the largest double has 309 digits before the point.
  char buffer[320];
  std::snprintf(buffer, sizeof(buffer), "%f", x);
  return buffer;
}

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela
