#ifndef VELA_CALLBACKS_STREAM_WRITER_HPP
#define VELA_CALLBACKS_STREAM_WRITER_HPP

#include "vela/callbacks/line_buffer.hpp"
#include "vela/callbacks/writer.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * A writer over a borrowed stream (the console writers of the argument
 * parser). Each line is flushed at once. The matrix operation is the base's
 * and writes nothing.
 */
class stream_writer : public writer {
 public:
  /**
   * @param output stream to write to; it must outlive the writer
   * @param comment_prefix text written before each message and alone on a
   *   blank line
   */
  explicit stream_writer(std::ostream& output,
                         const std::string& comment_prefix = "");

  using writer::operator();

  void operator()(const std::vector<std::string>& names) override;
  void operator()(const std::vector<double>& state) override;
  void operator()() override;
  void operator()(const std::string& message) override;

 private:
  std::ostream& output_;
  std::string comment_prefix_;
  line_buffer line_;
};

}  // namespace callbacks
}  // namespace vela

#endif
