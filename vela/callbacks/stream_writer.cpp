/*
 * Writes comma-joined lines and prefixed messages to one borrowed stream, flushing after each.
 * Values normally go through the reused line buffer, while names, and values under unusual stream
 * formatting, go through write_joined.
 */
#include "vela/callbacks/stream_writer.hpp"

namespace vela {
namespace callbacks {

namespace {

template <typename T>
void write_joined(std::ostream& output, const std::vector<T>& items) {
  // An empty list produces no line, not even a newline, and back() below needs an element.
  if (items.empty())
    return;
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    output << items[i] << ",";
  output << items.back() << std::endl;
}

}  // namespace

stream_writer::stream_writer(std::ostream& output,
                             const std::string& comment_prefix)
    : output_(output), comment_prefix_(comment_prefix) {}

void stream_writer::operator()(const std::vector<std::string>& names) {
  write_joined(output_, names);
}

void stream_writer::operator()(const std::vector<double>& state) {
  if (state.empty())
    return;
  // With std::fixed set, for example, the buffer's general format would give different characters,
  // so the stream formats the values itself.
  if (!line_buffer::formats_like(output_)) {
    write_joined(output_, state);
    return;
  }
  line_.clear();
  line_.append_joined(state.data(), state.data() + state.size(), ",",
                      line_buffer::precision_of(output_));
  line_.append('\n');
  line_.write_to(output_);
  output_.flush();
}

void stream_writer::operator()() { output_ << comment_prefix_ << std::endl; }

void stream_writer::operator()(const std::string& message) {
  output_ << comment_prefix_ << message << std::endl;
}

}  // namespace callbacks
}  // namespace vela
