#ifndef VELA_CALLBACKS_LINE_BUFFER_HPP
#define VELA_CALLBACKS_LINE_BUFFER_HPP

#include <ios>
#include <ostream>
#include <string_view>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * One output line assembled in memory and handed to its stream in a single
 * write. Numbers are formatted by format_general, which yields the same
 * characters as an ostream in the classic locale with default flags writes
 * with `<<` at the same precision (both are printf's "%.*g": shortest of
 * fixed and scientific, trailing zeros dropped, "inf", "-inf", "nan" and
 * "-nan" for the special values), without the stream's per-number locale
 * and sentry work.
 *
 * The storage grows to the longest line seen and is then reused, so
 * writing lines of a fixed width makes no heap allocation.
 */
class line_buffer {
 public:
  /** Whether `stream`'s number formatting is the one append reproduces:
   * no floatfield, showpos, showpoint or uppercase flag, and no pending
   * field width. */
  static bool formats_like(const std::ios_base& stream) noexcept;

  /** The precision a stream's general format uses: its own, or 6 when
   * negative. */
  static int precision_of(const std::ios_base& stream) noexcept;

  void clear() noexcept { size_ = 0; }

  void append(std::string_view text);

  void append(char c) {
    reserve_more(1);
    data_[size_++] = c;
  }

  /** `value` as `stream << value` writes it at `precision` >= 0. */
  void append(double value, int precision);

  /** Every value of [first, last) at `precision`, joined by `separator`. */
  void append_joined(const double* first, const double* last,
                     std::string_view separator, int precision);

  std::string_view view() const noexcept {
    return std::string_view(data_.data(), size_);
  }

  /** Writes the line with one call; the stream's state reports failures. */
  void write_to(std::ostream& out) const {
    out.write(data_.data(), static_cast<std::streamsize>(size_));
  }

 private:
  void reserve_more(std::size_t extra) {
    if (data_.size() - size_ < extra) {
      grow(extra);
    }
  }
  void grow(std::size_t extra);

  std::vector<char> data_;
  std::size_t size_ = 0;
};

}  // namespace callbacks
}  // namespace vela

#endif
