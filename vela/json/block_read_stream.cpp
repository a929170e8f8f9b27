#include "vela/json/block_read_stream.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vela {
namespace json {

namespace {

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E'
         || c == '+' || c == '-';
}

// What a block may not end in: a number or a literal may go on in the
// next read.
bool is_token_char(char c) {
  return is_number_char(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

block_read_stream::block_read_stream(std::streambuf* source)
    : source_(source), buffer_(block_size + 1) {
  current_ = buffer_.data();
  last_ = current_;
  *current_ = '\0';
  read_block();
}

void block_read_stream::read_block() {
  count_ += read_count_;
  Ch* data = buffer_.data();
  std::memmove(data, data + carry_at_, carry_);
  std::size_t size = carry_;
  std::size_t wanted = block_size - carry_;
  std::streamsize got
      = source_ == nullptr || cut_
            ? 0
            : source_->sgetn(data + size, static_cast<std::streamsize>(wanted));
  size += got > 0 ? static_cast<std::size_t>(got) : 0;
  // A stream buffer returns fewer characters than asked only at its end.
  bool source_done = got < static_cast<std::streamsize>(wanted);
  std::size_t deliver = size;
  if (!source_done) {
    // Keep back what follows the last delimiter; a block that is one
    // number throughout is delivered whole.
    std::size_t d = size;
    while (d > 0 && is_token_char(data[d - 1]))
      --d;
    if (d > 0)
      deliver = d;
  }
  carry_at_ = deliver;
  carry_ = size - deliver;
  read_count_ = deliver;
  current_ = data;
  if (cut_) {
    read_count_ = 0;
    carry_ = 0;
  } else {
    // A NUL after the delivered characters for the scan, then the kept
    // character back in its place.
    Ch kept = data[deliver];
    data[deliver] = '\0';
    std::size_t cut = scan(data, deliver);
    data[deliver] = kept;
    if (cut < deliver) {
      cut_ = true;
      nul_ = data[cut] == '\0';
      cut_offset_ = count_ + cut;
      read_count_ = cut;
      carry_ = 0;
    }
  }
  if (cut_ || (source_done && carry_ == 0)) {
    // One place after the data is free: the buffer has one place more than
    // a block.
    data[read_count_] = '\0';
    last_ = current_ + read_count_;
    at_end_ = true;
  } else {
    last_ = current_ + read_count_ - 1;
  }
}

std::size_t block_read_stream::scan(Ch* text, std::size_t n) {
  // A NUL ends the parser's input: nothing after it is scanned.
  const Ch* nul = static_cast<const Ch*>(std::memchr(text, '\0', n));
  if (nul != nullptr)
    n = static_cast<std::size_t>(nul - text);
  std::size_t i = 0;
  while (i < n) {
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
        ++i;
        continue;
      }
      i += std::strcspn(text + i, "\"\\");
      if (i >= n)
        return n;
      if (text[i] == '\\')
        escaped_ = true;
      else
        in_string_ = false;
      ++i;
      continue;
    }
    // The text outside strings up to the next quote, searched once per
    // character that can start a misread text: numeric data have long such
    // stretches, and memchr runs through them far faster than a test of
    // each character.
    const Ch* quote = static_cast<const Ch*>(std::memchr(text + i, '"', n - i));
    const std::size_t stop = quote == nullptr ? n : quote - text;
    // A literal with a tail cuts the input at the earliest such literal.
    // The text before the cut is still parsed, so its numbers are checked
    // below as any others.
    std::size_t cut = stop;
    for (char c : {'I', 'N'}) {
      for (std::size_t k = i; k < cut;) {
        const Ch* hit
            = static_cast<const Ch*>(std::memchr(text + k, c, cut - k));
        if (hit == nullptr)
          break;
        k = static_cast<std::size_t>(hit - text);
        const std::size_t at = check_literal(text, stop, k);
        if (at < cut) {
          cut = at;
          break;
        }
        ++k;
      }
    }
    for (char c : {'e', 'E'}) {
      for (std::size_t k = i; k < cut;) {
        const Ch* hit
            = static_cast<const Ch*>(std::memchr(text + k, c, cut - k));
        if (hit == nullptr)
          break;
        k = static_cast<std::size_t>(hit - text);
        if (text[k + 1] == '-')
          check_number(text, cut, k);
        ++k;
      }
    }
    // Without a negative exponent, a number RapidJSON misreads has at least
    // 23 zeros after its point, so 8 of them fill a word at a stride of 8:
    // one comparison per word finds every such number.
    static const std::uint64_t eight_zeros = 0x3030303030303030ULL;
    for (std::size_t k = i; k + 8 <= cut; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, text + k, 8);
      if (word == eight_zeros)
        check_number(text, cut, k);
    }
    if (cut < stop)
      return cut;
    if (quote == nullptr)
      return n;
    in_string_ = true;
    i = stop + 1;
  }
  return n;
}

std::size_t block_read_stream::check_literal(const Ch* text, std::size_t n,
                                             std::size_t at) const {
  // NaN, Inf or Infinity, whole; a block ends only after a delimiter, so a
  // literal and what follows it lie in one block.
  std::size_t length = 0;
  if (std::strncmp(text + at, "NaN", 3) == 0)
    length = 3;
  else if (std::strncmp(text + at, "Infinity", 8) == 0)
    length = 8;
  else if (std::strncmp(text + at, "Inf", 3) == 0)
    length = 3;
  if (length == 0 || at + length >= n)
    return n;
  const Ch c = text[at + length];
  return c == '.' || c == 'e' || c == 'E' ? at + length : n;
}

void block_read_stream::check_number(Ch* text, std::size_t n,
                                     std::size_t at) {
  std::size_t begin = at;
  while (begin > 0 && is_number_char(text[begin - 1]))
    --begin;
  std::size_t end = at;
  while (end < n && is_number_char(text[end]))
    ++end;
  // The JSON grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  // Anything else is left to the parser, which refuses it.
  std::size_t p = begin;
  const bool minus = p < end && text[p] == '-';
  if (minus)
    ++p;
  const std::size_t int_begin = p;
  while (p < end && is_digit(text[p]))
    ++p;
  const std::size_t int_digits = p - int_begin;
  if (int_digits == 0 || (int_digits > 1 && text[int_begin] == '0'))
    return;
  std::size_t frac_digits = 0;
  // Zeros between the point and the first non-zero digit.
  std::size_t leading_zeros = 0;
  bool nonzero = text[int_begin] != '0';
  if (p < end && text[p] == '.') {
    ++p;
    const std::size_t frac_begin = p;
    while (p < end && is_digit(text[p]))
      ++p;
    frac_digits = p - frac_begin;
    if (frac_digits == 0)
      return;
    for (std::size_t k = frac_begin; k < p && !nonzero; ++k) {
      if (text[k] != '0')
        nonzero = true;
      else
        ++leading_zeros;
    }
  }
  // The exponent, held at a magnitude that no count of digits reaches.
  const long long cap = 1000000000LL;
  long long exponent = 0;
  if (p < end && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && (text[p] == '+' || text[p] == '-'))
      negative = text[p++] == '-';
    const std::size_t exp_begin = p;
    while (p < end && is_digit(text[p])) {
      exponent = std::min(cap, exponent * 10 + (text[p] - '0'));
      ++p;
    }
    if (p == exp_begin)
      return;
    if (negative)
      exponent = -exponent;
  }
  // RapidJSON's number ends where the grammar does, whatever follows it
  // ("0.000…02-" is read as a number and then refused at the "-"), so the
  // conversion that misreads it runs on the text up to here.
  end = p;
  // The decimal exponent of the first significant digit, or of the last
  // zero: the value is below 10^(first + 1).
  long long first;
  bool rounds_to_zero;
  if (!nonzero) {
    // RapidJSON's fast path reads zero digits right while the exponent of
    // the last one is -22 or more.
    rounds_to_zero = exponent - static_cast<long long>(frac_digits) < -22;
  } else {
    first = text[int_begin] != '0'
                ? static_cast<long long>(int_digits) - 1 + exponent
                : exponent - static_cast<long long>(leading_zeros) - 1;
    // Below 10^-324 every value is nearer to 0 than to the smallest
    // subnormal double, 4.9e-324.
    rounds_to_zero = first < -324;
  }
  if (!rounds_to_zero)
    return;
  // The text has a point or an exponent, so it is at least as long as the
  // replacement; blanks after a number are allowed.
  const char* zero = minus ? "-0.0" : "0.0";
  const std::size_t length = std::strlen(zero);
  if (end - begin < length)
    return;
  std::memcpy(text + begin, zero, length);
  std::fill(text + begin + length, text + end, ' ');
}

}  // namespace json
}  // namespace vela
