#include "vela/callbacks/general_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vela {
namespace callbacks {

namespace {

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the fast path's error bound needs a 64-bit significand");

// 10^0 .. 10^27: 10^k = 2^k 5^k and 5^27 < 2^64, so each is exact in the
// 64-bit significand of long double.
constexpr long double powers_of_ten[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
constexpr int largest_exact_power = 27;

constexpr std::uint64_t integer_powers_of_ten[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL};

// Above 15 digits the scaled value's rounding error would be too near a
// unit for the fast path to decide often.
constexpr int largest_fast_precision = 15;

char* exact(char* first, double value, int precision) {
  return std::to_chars(first, first + precision + 16, value,
                       std::chars_format::general, precision)
      .ptr;
}

// |x| 10^k with one rounding, or a negative number when 10^|k| is not
// exact.
long double scaled(double ax, int k) {
  if (k > largest_exact_power || k < -largest_exact_power) {
    return -1.0L;
  }
  return k >= 0 ? static_cast<long double>(ax) * powers_of_ten[k]
                : static_cast<long double>(ax) / powers_of_ten[-k];
}

}  // namespace

char* format_general(char* first, double value, int precision) {
  const int p = precision == 0 ? 1 : precision;
  if (p > largest_fast_precision || !std::isnormal(value)) {
    return exact(first, value, precision);
  }
  const double ax = std::fabs(value);
  // The decimal exponent X of |x| is e = floor(b log10 2) or e + 1, as
  // log10 |x| lies in [b log10 2, (b + 1) log10 2) with b the binary
  // exponent. floor(b log10 2) = (b 78913) >> 18 for 0 <= b <= 1650
  // (78913 / 2^18 approximates log10 2 closely enough there); for b < 0 it
  // is -floor(-b log10 2) - 1, as -b log10 2 is never an integer.
  std::uint64_t bits;
  std::memcpy(&bits, &ax, sizeof bits);
  const int b = static_cast<int>(bits >> 52) - 1023;
  int e = b >= 0 ? (b * 78913) >> 18 : -((-b * 78913) >> 18) - 1;
  int k = p - 1 - e;
  long double y = scaled(ax, k);
  if (y >= powers_of_ten[p]) {
    ++e;
    --k;
    y = scaled(ax, k);
  }
  if (y < 0.0L) {
    return exact(first, value, precision);
  }
  // y is within |y| 2^-63 of |x| 10^k; rounding it to an integer is sure
  // unless its fractional part is that close to one half.
  // 0 <= y < 10^15, so the conversion truncates it exactly to its floor.
  const std::uint64_t whole = static_cast<std::uint64_t>(y);
  const long double fraction = y - static_cast<long double>(whole);
  const long double margin = y * 0x1p-62L;
  if (std::fabs(fraction - 0.5L) <= margin) {
    return exact(first, value, precision);
  }
  std::uint64_t digits = whole + (fraction > 0.5L ? 1 : 0);
  if (digits == integer_powers_of_ten[p]) {
    // 9.9999995 at six digits: the rounding carries into a new digit.
    digits = integer_powers_of_ten[p - 1];
    ++e;
  }

  // The p digits, most significant first, without trailing zeros.
  char text[largest_fast_precision];
  for (int i = p - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  int n = p;
  while (n > 1 && text[n - 1] == '0') {
    --n;
  }

  char* out = first;
  if (std::signbit(value)) {
    *out++ = '-';
  }
  if (e < -4 || e >= p) {
    // d.ddde+XX, at least two exponent digits.
    *out++ = text[0];
    if (n > 1) {
      *out++ = '.';
      for (int i = 1; i < n; ++i) *out++ = text[i];
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    if (a >= 100) {
      *out++ = static_cast<char>('0' + a / 100);
    }
    *out++ = static_cast<char>('0' + a / 10 % 10);
    *out++ = static_cast<char>('0' + a % 10);
  } else if (e >= 0) {
    // e + 1 digits before the point, the rest after it.
    for (int i = 0; i <= e; ++i) *out++ = i < n ? text[i] : '0';
    if (n > e + 1) {
      *out++ = '.';
      for (int i = e + 1; i < n; ++i) *out++ = text[i];
    }
  } else {
    // 0.000ddd: -e - 1 zeros after the point.
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -e - 1; ++i) *out++ = '0';
    for (int i = 0; i < n; ++i) *out++ = text[i];
  }
  return out;
}

}  // namespace callbacks
}  // namespace vela
