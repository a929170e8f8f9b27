#ifndef VELA_SERVICES_UTIL_EXPERIMENTAL_MESSAGE_HPP
#define VELA_SERVICES_UTIL_EXPERIMENTAL_MESSAGE_HPP

#include "vela/callbacks/logger.hpp"

namespace vela {
namespace services {
namespace util {

/** The banner that a service of an experimental algorithm logs first. */
inline void experimental_message(vela::callbacks::logger& logger) {
  logger.info(
      "------------------------------------------------------------");
  logger.info("EXPERIMENTAL ALGORITHM:");
  logger.info(
      "  This procedure has not been thoroughly tested and may be unstable");
  logger.info("  or buggy. The interface is subject to change.");
  logger.info(
      "------------------------------------------------------------");
  logger.info("");
  logger.info("");
}

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
