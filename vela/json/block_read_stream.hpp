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
 * the end of the input; since no JSON text holds one, nul_byte() tells the
 * caller that the input was cut there.
 *
 * Each block is also scanned, outside strings, for the texts that RapidJSON
 * 1.1 misreads, and a block never ends inside a number, so that every
 * number is scanned whole:
 * - a NaN or infinity literal (NaN, Inf, Infinity) directly followed by
 *   ".", "e" or "E", whose tail RapidJSON parses as a fraction or exponent
 *   of its own ("Inf.5" reads as 0.5, "Infe-300" reads memory outside its
 *   buffer): the input is cut at that character, so that the parser stops
 *   there with an error, and literal_tail() tells the caller why;
 * - a number whose value rounds to zero but which RapidJSON's full-precision
 *   conversion gets wrong: all digits zero with a decimal exponent below
 *   -22 (0e-30 reads as 9.6e-240) or a first significant digit below
 *   10^-324 (1.2345678901234567890123e-340 reads memory outside a table).
 *   Its text is replaced, in the buffer and at the same length, by 0.0 or
 *   -0.0 and blanks, which RapidJSON reads exactly: the value is the
 *   correctly rounded one, and offsets stay those of the input.
 */
class block_read_stream {
 public:
  typedef char Ch;

  explicit block_read_stream(std::streambuf* source);

  Ch Peek() const { return *current_; }
  Ch Take() {
    Ch c = *current_;
    if (current_ < last_)
      ++current_;
    else if (!at_end_)
      read_block();
    return c;
  }
  /** The number of characters taken so far: the offset of Peek(). */
  std::size_t Tell() const {
    return count_ + static_cast<std::size_t>(current_ - buffer_.data());
  }

  /** Whether the input was cut at a literal's tail; its offset then. */
  bool literal_tail() const { return cut_ && !nul_; }
  std::size_t literal_tail_offset() const { return cut_offset_; }

  /** Whether the input was cut at a NUL byte; the byte's offset then. */
  bool nul_byte() const { return cut_ && nul_; }
  std::size_t nul_byte_offset() const { return cut_offset_; }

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

  // Invariant: [buffer, last_] holds the characters delivered from the
  // current block, and once the source is exhausted *last_ is the NUL that
  // ends the input. The characters after a block's last delimiter (a
  // number that may go on in the next read) are kept back for the next
  // block: carry_ of them, from position carry_at_.
  void read_block();
  // Scans [text, text + n) with the state carried from block to block;
  // text[n] is NUL. Returns the position at which the input is to be cut
  // (a literal's tail or a NUL byte, whichever comes first), n for none.
  std::size_t scan(Ch* text, std::size_t n);
  // The number whose "." or "e" is at position at of [text, text + n):
  // replaced by 0.0 when RapidJSON would misread it.
  void check_number(Ch* text, std::size_t n, std::size_t at);
  // The position after a NaN or infinity literal at position at, when the
  // character there is ".", "e" or "E"; n otherwise.
  std::size_t check_literal(const Ch* text, std::size_t n,
                            std::size_t at) const;

  std::streambuf* source_;
  std::vector<Ch> buffer_;
  Ch* current_ = nullptr;
  Ch* last_ = nullptr;
  // Characters of the blocks before the current one.
  std::size_t count_ = 0;
  // Characters delivered from the current block.
  std::size_t read_count_ = 0;
  std::size_t carry_at_ = 0;
  std::size_t carry_ = 0;
  bool at_end_ = false;
  // The scan's state between blocks.
  bool in_string_ = false;
  bool escaped_ = false;
  bool cut_ = false;
  // The cut is at a NUL byte, not at a literal's tail.
  bool nul_ = false;
  std::size_t cut_offset_ = 0;
};

}  // namespace json
}  // namespace vela

#endif
