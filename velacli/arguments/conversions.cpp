/*
 * Converts between token text and typed values, rejecting text that is not entirely one value. The
 * integer overloads share one strict parser that works in long long and then narrow the result
 * after a range check. On failure they throw before writing to the output, so the previous value
 * survives.
 */
#include "velacli/arguments/conversions.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace velacli {
namespace internal {

namespace {

// Whole text: an optional sign, then one or more decimal digits.
long long parse_whole_integer(const std::string& text, const char* what) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  // Catches both empty text and a lone sign.
  if (i == text.size())
    throw std::invalid_argument(what);
  // Checking each character first rules out the blanks and trailing text that strtoll would
  // tolerate, so its end pointer is not needed.
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9')
      throw std::invalid_argument(what);
  // strtoll leaves errno alone on success, so an old ERANGE would otherwise look like an overflow.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE)
    throw std::out_of_range(what);
  return value;
}

}  // namespace

void from_string(const std::string& text, int& out) {
  const long long value = parse_whole_integer(text, "stoi");
  // With a 32-bit int, "3000000000" parses as a long long but is rejected here, where the cast
  // would change its value.
  if (value < INT_MIN || value > INT_MAX)
    throw std::out_of_range("stoi");
  out = static_cast<int>(value);
}

void from_string(const std::string& text, unsigned int& out) {
  const long long value = parse_whole_integer(text, "stoul");
  // Parsing as signed lets "-1" show up as negative instead of wrapping to a large unsigned
  // number.
  if (value < 0 || value > static_cast<long long>(UINT_MAX))
    throw std::out_of_range("stoul");
  out = static_cast<unsigned int>(value);
}

void from_string(const std::string& text, long long& out) {
  out = parse_whole_integer(text, "stoll");
}

void from_string(const std::string& text, double& out) {
  // strtod would skip leading blanks; a token with blanks is a typo.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
    throw std::invalid_argument("stod");
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  // For "12abc" strtod stops after 2 of 5 characters, so the end pointer falls short and the text
  // is refused.
  if (end != begin + text.size())
    throw std::invalid_argument("stod");
  // Covers overflow such as "1e999"; the word "inf" does not set ERANGE and is accepted.
  if (errno == ERANGE)
    throw std::out_of_range("stod");
  out = value;
}

void from_string(const std::string& text, bool& out) {
  if (text == "true" || text == "1")
    out = true;
  else if (text == "false" || text == "0")
    out = false;
  else
    throw std::invalid_argument("invalid boolean value " + text);
}

void from_string(const std::string& text, std::string& out) { out = text; }

std::string to_string(double x) {
  std::stringstream s;
  // Digits beyond the sixth are lost, so 0.1234567 is written as 0.123457 and does not read back
  // as the same value.
  s << x;
  return s.str();
}

// Both words are accepted by the boolean from_string, so the output can be read back.
std::string to_string(bool x) { return x ? "true" : "false"; }

std::string to_string(const std::string& x) { return x; }

std::string to_string(int x) { return std::to_string(x); }

std::string to_string(unsigned int x) { return std::to_string(x); }

std::string to_string(long long x) { return std::to_string(x); }

}  // namespace internal
}  // namespace velacli
