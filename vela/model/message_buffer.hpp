#ifndef VELA_MODEL_MESSAGE_BUFFER_HPP
#define VELA_MODEL_MESSAGE_BUFFER_HPP

#include "vela/callbacks/logger.hpp"

#include <sstream>

namespace vela {
namespace model {

/**
 * The stream that collects the text a model prints during one evaluation.
 *
 * Constructing a std::stringstream costs about as much as a gradient of a
 * small model (its locale and buffer set-up), and every leapfrog step asks
 * for one. So the streams are kept: one per thread and nesting level (an
 * evaluation inside an evaluation gets a stream of its own), each taken
 * empty, in a good state and with the default format by the one
 * `message_buffer` alive at its level, and handed back when that object
 * goes. The text of one evaluation therefore never reaches the next, and a
 * model that changes the stream's format changes it for its own call only.
 */
class message_buffer {
 public:
  message_buffer();
  ~message_buffer();
  message_buffer(const message_buffer&) = delete;
  message_buffer& operator=(const message_buffer&) = delete;

  /** The stream of this level, empty when taken. */
  std::stringstream& stream() { return *stream_; }

  /** Passes the text, if there is any, to the logger at info level. */
  void log_to(vela::callbacks::logger& logger) const;

 private:
  std::stringstream* stream_;
};

}  // namespace model
}  // namespace vela

#endif
