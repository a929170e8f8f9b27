#include "vela/json/block_read_stream.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vela {
namespace json {

namespace {

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E'
         || c == '+' || c == '-';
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
    while (d > 0 && is_number_char(data[d - 1]))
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
    i += std::strcspn(text + i, "\"IN.eE");
    if (i >= n || text[i] == '\0')
      return n;
    const Ch c = text[i];
    if (c == '"') {
      in_string_ = true;
    } else if (c == 'I' || c == 'N') {
      nan_ = c == 'N';
      matched_ = 1;
    } else if ((c == '.' && text[i + 1] == '0')
               || ((c == 'e' || c == 'E') && text[i + 1] == '-')) {
      // Only a fraction that starts with a zero or a negative exponent
      // can make a number RapidJSON misreads.
      check_number(text, n, i);
    }
    ++i;
  }
  return n;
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
  if (p != end)
    return;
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
