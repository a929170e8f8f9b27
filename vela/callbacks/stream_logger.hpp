#ifndef VELA_CALLBACKS_STREAM_LOGGER_HPP
#define VELA_CALLBACKS_STREAM_LOGGER_HPP

#include "vela/callbacks/logger.hpp"

#include <ostream>
#include <sstream>
#include <string>

namespace vela {
namespace callbacks {

/**
 * A logger over five borrowed streams, one per level. Each message is
 * written unchanged, followed by a newline and a flush; no level tag or
 * time stamp is added.
 */
class stream_logger final : public logger {
 public:
  /** The streams, in level order; they must outlive the logger. */
  stream_logger(std::ostream& debug, std::ostream& info, std::ostream& warn,
                std::ostream& error, std::ostream& fatal);

  void debug(const std::string& message) override;
  void debug(const std::stringstream& message) override;

  void info(const std::string& message) override;
  void info(const std::stringstream& message) override;

  void warn(const std::string& message) override;
  void warn(const std::stringstream& message) override;

  void error(const std::string& message) override;
  void error(const std::stringstream& message) override;

  void fatal(const std::string& message) override;
  void fatal(const std::stringstream& message) override;

 private:
  std::ostream& debug_;
  std::ostream& info_;
  std::ostream& warn_;
  std::ostream& error_;
  std::ostream& fatal_;
};

}  // namespace callbacks
}  // namespace vela

#endif
