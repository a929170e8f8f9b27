#ifndef VELA_CALLBACKS_GENERAL_FORMAT_HPP
#define VELA_CALLBACKS_GENERAL_FORMAT_HPP

namespace vela {
namespace callbacks {

/**
 * Writes `value` as printf's "%.*g" writes it with `precision` (>= 0; 0
 * counts as 1) in the "C" locale, which is what an ostream with default
 * flags writes, and returns the end of the text. `first` must have room
 * for precision + 16 characters.
 *
 * Most values are done by a fast path: |value| * 10^k for the k that
 * leaves `precision` digits before the point, in one rounding of x87
 * extended precision (64-bit significand, relative error below 2^-63),
 * then rounded to the nearest integer. Where the fractional part lies too
 * close to one half for that rounding to be certain (exact decimal ties
 * among them), and for precisions above 15, scales beyond 10^27,
 * subnormals, zero, infinities and NaN, std::to_chars does the work, as it
 * computes the exact decimal expansion.
 */
char* format_general(char* first, double value, int precision);

}  // namespace callbacks
}  // namespace vela

#endif
