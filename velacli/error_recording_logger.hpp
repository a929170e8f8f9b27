#ifndef VELACLI_ERROR_RECORDING_LOGGER_HPP
#define VELACLI_ERROR_RECORDING_LOGGER_HPP

#include "vela/callbacks/logger.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace velacli {

/**
 * Passes every message on to another logger and remembers the texts logged
 * as errors, so that the driver can tell what a method has reported
 * already: a failed write that a method caught and logged is not reported
 * a second time when the driver checks the files at the end of the run.
 */
class error_recording_logger final : public vela::callbacks::logger {
 public:
  explicit error_recording_logger(vela::callbacks::logger& target)
      : target_(target) {}

  void debug(const std::string& m) override { target_.debug(m); }
  void debug(const std::stringstream& m) override { target_.debug(m); }
  void info(const std::string& m) override { target_.info(m); }
  void info(const std::stringstream& m) override { target_.info(m); }
  void warn(const std::string& m) override { target_.warn(m); }
  void warn(const std::stringstream& m) override { target_.warn(m); }
  void error(const std::string& m) override {
    record(m);
    target_.error(m);
  }
  void error(const std::stringstream& m) override {
    record(m.str());
    target_.error(m);
  }
  void fatal(const std::string& m) override {
    record(m);
    target_.fatal(m);
  }
  void fatal(const std::stringstream& m) override {
    record(m.str());
    target_.fatal(m);
  }

  /** Whether `text` was logged as an error or a fatal message, alone or
      within a longer one (a method's own heading before it, say). */
  bool logged(const std::string& text) const {
    return std::any_of(errors_.begin(), errors_.end(),
                       [&text](const std::string& error) {
                         return error.find(text) != std::string::npos;
                       });
  }

 private:
  void record(const std::string& text) {
    // Errors are few in a run; the same one is kept once.
    if (std::find(errors_.begin(), errors_.end(), text) == errors_.end())
      errors_.push_back(text);
  }

  vela::callbacks::logger& target_;
  std::vector<std::string> errors_;
};

}  // namespace velacli

#endif
