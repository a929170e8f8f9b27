#include "vela/callbacks/line_buffer.hpp"

#include "vela/callbacks/general_format.hpp"

#include <algorithm>
#include <cstring>

namespace vela {
namespace callbacks {

bool line_buffer::formats_like(const std::ios_base& stream) noexcept {
  const std::ios_base::fmtflags changing
      = std::ios_base::floatfield | std::ios_base::showpos
        | std::ios_base::showpoint | std::ios_base::uppercase;
  return (stream.flags() & changing) == std::ios_base::fmtflags{}
         && stream.width() == 0;
}

int line_buffer::precision_of(const std::ios_base& stream) noexcept {
  // The streams' own rule: a negative precision means 6.
  const std::streamsize p = stream.precision();
  return p < 0 ? 6 : static_cast<int>(p);
}

void line_buffer::grow(std::size_t extra) {
  data_.resize(std::max(2 * data_.size(), size_ + extra));
}

void line_buffer::append(std::string_view text) {
  reserve_more(text.size());
  std::memcpy(data_.data() + size_, text.data(), text.size());
  size_ += text.size();
}

void line_buffer::append(double value, int precision) {
  // "%.*g" never writes more than the precision's digits (at least one),
  // a sign, a point, and an exponent of "e-308" or the fixed form's at
  // most four leading zeros after "0.".
  const std::size_t longest = static_cast<std::size_t>(precision) + 16;
  reserve_more(longest);
  char* first = data_.data() + size_;
  size_ += static_cast<std::size_t>(format_general(first, value, precision)
                                    - first);
}

void line_buffer::append_joined(const double* first, const double* last,
                                std::string_view separator, int precision) {
  for (const double* v = first; v != last; ++v) {
    if (v != first) {
      append(separator);
    }
    append(*v, precision);
  }
}

}  // namespace callbacks
}  // namespace vela
