#include "vela/model/message_buffer.hpp"

#include <cstddef>
#include <ios>
#include <memory>
#include <string>
#include <vector>

namespace vela {
namespace model {

namespace {

// The streams of one thread, by nesting level; `depth` levels are taken.
// Each stream is its own heap object, so a stream in use stays where it is
// when a deeper level adds one.
struct stream_pool {
  std::vector<std::unique_ptr<std::stringstream>> streams;
  std::size_t depth = 0;
};

thread_local stream_pool pool;

}  // namespace

message_buffer::message_buffer() {
  stream_pool& p = pool;
  if (p.depth == p.streams.size())
    p.streams.push_back(std::make_unique<std::stringstream>());
  stream_ = p.streams[p.depth].get();
  ++p.depth;
  // What a newly constructed stream would be: no text, no error state, the
  // default format (std::ios_base::init).
  stream_->str(std::string());
  stream_->clear();
  stream_->flags(std::ios_base::skipws | std::ios_base::dec);
  stream_->precision(6);
  stream_->width(0);
  stream_->fill(stream_->widen(' '));
}

message_buffer::~message_buffer() { --pool.depth; }

void message_buffer::log_to(vela::callbacks::logger& logger) const {
  if (stream_->str().length() > 0)
    logger.info(*stream_);
}

}  // namespace model
}  // namespace vela
