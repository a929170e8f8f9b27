#ifndef VELA_JSON_BLOCK_READ_STREAM_HPP
#define VELA_JSON_BLOCK_READ_STREAM_HPP

#include <rapidjson/rapidjson.h>

#include <cstddef>
#include <streambuf>
#include <vector>

namespace vela {
namespace json {

/**
 * A RapidJSON input stream over a std::streambuf, read in blocks of 64 KiB
 * into one buffer that is reused: the parser takes each character from
 * memory, the stream buffer is called once a block, and a data file of any
 * size costs 64 KiB. As with every RapidJSON stream, a NUL byte reads as
 * the end of the input.
 */
class block_read_stream {
 public:
  typedef char Ch;

  explicit block_read_stream(std::streambuf* source)
      : source_(source), buffer_(block_size) {
    current_ = buffer_.data();
    last_ = current_;
    *current_ = '\0';
    read_block();
  }

  Ch Peek() const { return *current_; }
  Ch Take() {
    Ch c = *current_;
    advance();
    return c;
  }
  /** The number of characters taken so far: the offset of Peek(). */
  std::size_t Tell() const {
    return count_ + static_cast<std::size_t>(current_ - buffer_.data());
  }

  // Output is not supported; RapidJSON's reader never calls these on an
  // input stream parsed without kParseInsituFlag.
  Ch* PutBegin() {
    RAPIDJSON_ASSERT(false);
    return nullptr;
  }
  void Put(Ch) { RAPIDJSON_ASSERT(false); }
  void Flush() { RAPIDJSON_ASSERT(false); }
  std::size_t PutEnd(Ch*) {
    RAPIDJSON_ASSERT(false);
    return 0;
  }

 private:
  static constexpr std::size_t block_size = std::size_t(1) << 16;

  void advance() {
    if (current_ < last_)
      ++current_;
    else if (!at_end_)
      read_block();
  }

  // Invariant: [buffer, last_] holds the current block, and once the source
  // is exhausted *last_ is the NUL that ends the input.
  void read_block() {
    count_ += read_count_;
    std::streamsize got = source_ == nullptr
                              ? 0
                              : source_->sgetn(buffer_.data(),
                                               static_cast<std::streamsize>(
                                                   block_size));
    read_count_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    current_ = buffer_.data();
    if (read_count_ < block_size) {
      // One place after the data is free: the block was not full.
      buffer_[read_count_] = '\0';
      last_ = current_ + read_count_;
      at_end_ = true;
    } else {
      last_ = current_ + read_count_ - 1;
    }
  }

  std::streambuf* source_;
  std::vector<Ch> buffer_;
  Ch* current_ = nullptr;
  Ch* last_ = nullptr;
  // Characters of the blocks before the current one.
  std::size_t count_ = 0;
  std::size_t read_count_ = 0;
  bool at_end_ = false;
};

}  // namespace json
}  // namespace vela

#endif
