/*
 * Sends each message to the stream of its level, ended by std::endl; the stringstream overloads
 * extract their text and hand it to the string overload of the same level, so each level formats
 * its line in one place.
 */
#include "vela/callbacks/stream_logger.hpp"

namespace vela {
namespace callbacks {

stream_logger::stream_logger(std::ostream& debug, std::ostream& info,
                             std::ostream& warn, std::ostream& error,
                             std::ostream& fatal)
    : debug_(debug), info_(info), warn_(warn), error_(error), fatal_(fatal) {}

void stream_logger::debug(const std::string& message) {
  debug_ << message << std::endl;
}
void stream_logger::debug(const std::stringstream& message) {
  // str() copies the whole buffer and leaves it unchanged, so a caller reusing the stringstream
  // must reset it or the earlier text is logged again.
  debug(message.str());
}

void stream_logger::info(const std::string& message) {
  info_ << message << std::endl;
}
void stream_logger::info(const std::stringstream& message) {
  info(message.str());
}

void stream_logger::warn(const std::string& message) {
  warn_ << message << std::endl;
}
void stream_logger::warn(const std::stringstream& message) {
  warn(message.str());
}

void stream_logger::error(const std::string& message) {
  error_ << message << std::endl;
}
void stream_logger::error(const std::stringstream& message) {
  error(message.str());
}

void stream_logger::fatal(const std::string& message) {
  // Only writes: control returns to the caller.
  fatal_ << message << std::endl;
}
void stream_logger::fatal(const std::stringstream& message) {
  fatal(message.str());
}

}  // namespace callbacks
}  // namespace vela
