#ifndef VELA_JSON_BLOCK_READ_STREAM_HPP
#define VELA_JSON_BLOCK_READ_STREAM_HPP

#include <rapidjson/rapidjson.h>

#include <cstddef>
#include <cstring>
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
 *
 * Each block is also scanned, outside strings, for a NaN or infinity
 * literal (NaN, Inf, Infinity) directly followed by ".", "e" or "E".
 * RapidJSON 1.1 goes on to parse such a tail as a fraction or exponent of
 * the literal: "Inf.5" reads as 0.5, and "Infe-300" reads memory outside
 * its own buffer. The input is cut at the first such character, so that
 * the parser stops there with an error, and literal_tail() tells the
 * caller why.
 */
class block_read_stream {
 public:
  typedef char Ch;

  explicit block_read_stream(std::streambuf* source)
      : source_(source), buffer_(block_size + 1) {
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
  /** Whether the input was cut at a literal's tail; its offset then. */
  bool literal_tail() const { return cut_; }
  std::size_t literal_tail_offset() const { return cut_offset_; }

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
    if (cut_) {
      read_count_ = 0;
    } else {
      buffer_[read_count_] = '\0';
      std::size_t cut = scan(buffer_.data(), read_count_);
      if (cut < read_count_) {
        cut_ = true;
        cut_offset_ = count_ + cut;
        read_count_ = cut;
      }
    }
    if (read_count_ < block_size) {
      // One place after the data is free: the block was not full.
      buffer_[read_count_] = '\0';
      last_ = current_ + read_count_;
      at_end_ = true;
    } else {
      last_ = current_ + read_count_ - 1;
    }
  }

  // The position of the first character in [text, text + n) that follows a
  // NaN or infinity literal outside a string and is ".", "e" or "E"; n when
  // there is none. The state (in a string, after a backslash, the letters
  // of a literal matched so far) carries over from block to block.
  // text[n] is NUL, which strcspn needs; a NUL inside the block ends the
  // parser's input, and the scan there too.
  std::size_t scan(const Ch* text, std::size_t n) {
    static const char literal_inf[] = "Infinity";
    static const char literal_nan[] = "NaN";
    std::size_t i = 0;
    while (i < n) {
      if (in_string_) {
        if (escaped_) {
          escaped_ = false;
          ++i;
          continue;
        }
        i += std::strcspn(text + i, "\"\\");
        if (i >= n || text[i] == '\0')
          return n;
        if (text[i] == '\\')
          escaped_ = true;
        else
          in_string_ = false;
        ++i;
        continue;
      }
      if (matched_ > 0) {
        const char* literal = nan_ ? literal_nan : literal_inf;
        const Ch c = text[i];
        if (literal[matched_] != '\0' && c == literal[matched_]) {
          ++matched_;
          ++i;
          continue;
        }
        const bool complete
            = nan_ ? matched_ == 3 : (matched_ == 3 || matched_ == 8);
        matched_ = 0;
        if (complete && (c == '.' || c == 'e' || c == 'E'))
          return i;
        // c is looked at again as an ordinary character.
        continue;
      }
      i += std::strcspn(text + i, "\"IN");
      if (i >= n || text[i] == '\0')
        return n;
      if (text[i] == '"') {
        in_string_ = true;
      } else {
        nan_ = text[i] == 'N';
        matched_ = 1;
      }
      ++i;
    }
    return n;
  }

  std::streambuf* source_;
  std::vector<Ch> buffer_;
  Ch* current_ = nullptr;
  Ch* last_ = nullptr;
  // Characters of the blocks before the current one.
  std::size_t count_ = 0;
  std::size_t read_count_ = 0;
  bool at_end_ = false;
  // The scan's state between blocks.
  bool in_string_ = false;
  bool escaped_ = false;
  bool nan_ = false;
  std::size_t matched_ = 0;
  bool cut_ = false;
  std::size_t cut_offset_ = 0;
};

}  // namespace json
}  // namespace vela

#endif
