#ifndef VELA_CALLBACKS_LOGGER_HPP
#define VELA_CALLBACKS_LOGGER_HPP

#include <sstream>
#include <string>

namespace vela {
namespace callbacks {

/**
 * Messages at five levels: debug, info, warn, error and fatal. The
 * operations of this interface do nothing; `stream_logger` is the
 * implementation the program uses, and test doubles override what they
 * need.
 */
class logger {
 public:
  virtual ~logger() {}

  virtual void debug(const std::string& /* message */) {}
  virtual void debug(const std::stringstream& /* message */) {}

  virtual void info(const std::string& /* message */) {}
  virtual void info(const std::stringstream& /* message */) {}

  virtual void warn(const std::string& /* message */) {}
  virtual void warn(const std::stringstream& /* message */) {}

  virtual void error(const std::string& /* message */) {}
  virtual void error(const std::stringstream& /* message */) {}

  virtual void fatal(const std::string& /* message */) {}
  virtual void fatal(const std::stringstream& /* message */) {}
};

}  // namespace callbacks
}  // namespace vela

#endif
