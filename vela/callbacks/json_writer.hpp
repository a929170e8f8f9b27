#ifndef VELA_CALLBACKS_JSON_WRITER_HPP
#define VELA_CALLBACKS_JSON_WRITER_HPP

#include "vela/callbacks/structured_writer.hpp"

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * Writes structured output as JSON text: every member on its own line,
 * indented by two blanks per open record, members separated by a comma at
 * the end of the previous line. The output begins with a newline (the
 * separator of the outermost record) and ends with a newline after the
 * outermost closing brace. Non-finite doubles are written as the bare words
 * Inf, -Inf and NaN. A writer built without a stream discards everything.
 *
 * @tparam Stream stream type (`std::ofstream` for the per-chain files,
 *   `std::ostream` for the configuration file)
 * @tparam Deleter deleter of the owned stream
 */
template <typename Stream, typename Deleter = std::default_delete<Stream>>
class json_writer final : public structured_writer {
 public:
  /** @param output stream to own; may be null */
  explicit json_writer(std::unique_ptr<Stream, Deleter>&& output = nullptr)
      : output_(std::move(output)) {}

  json_writer(json_writer&& other) = default;
  json_writer& operator=(json_writer&& other) = default;
  json_writer(const json_writer&) = delete;
  json_writer& operator=(const json_writer&) = delete;

  void begin_record() override {
    if (output_ == nullptr)
      return;
    write_sep();
    *output_ << "{";
    ++record_depth_;
    record_needs_comma_ = false;
  }

  void begin_record(const std::string& key) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    *output_ << "{";
    ++record_depth_;
    record_needs_comma_ = false;
  }

  void end_record() override {
    if (output_ == nullptr)
      return;
    --record_depth_;
    *output_ << "\n" << indent() << "}";
    if (record_depth_ > 0)
      record_needs_comma_ = true;
    else
      *output_ << "\n";
  }

  void write(const std::string& key) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    *output_ << "null";
  }

  void write(const std::string& key, const std::string& value) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_string(value);
  }

  void write(const std::string& key, const char* value) override {
    write(key, std::string(value));
  }

  void write(const std::string& key, bool value) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    *output_ << (value ? "true" : "false");
  }

  void write(const std::string& key, int value) override {
    write_int_like(key, value);
  }
  void write(const std::string& key, std::size_t value) override {
    write_int_like(key, value);
  }
  void write(const std::string& key, long long value) override {
    write_int_like(key, value);
  }
  void write(const std::string& key, unsigned int value) override {
    write_int_like(key, value);
  }

  void write(const std::string& key, double value) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_value(value);
  }

  void write(const std::string& key,
             const std::complex<double>& value) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_complex(value);
  }

  void write(const std::string& key,
             const std::vector<double>& values) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_list(values.size(), [&](std::size_t i) { write_value(values[i]); });
  }

  void write(const std::string& key,
             const std::vector<std::string>& values) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_list(values.size(), [&](std::size_t i) { write_string(values[i]); });
  }

  void write(const std::string& key,
             const std::vector<std::complex<double>>& values) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_list(values.size(),
               [&](std::size_t i) { write_complex(values[i]); });
  }

  void write(const std::string& key, const std::vector<int>& values) override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_list(values.size(), [&](std::size_t i) { *output_ << values[i]; });
  }

  /** A list of row lists, in row order. */
  void write(const std::string& key,
             const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>& mat)
      override {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_list(static_cast<std::size_t>(mat.rows()), [&](std::size_t i) {
      write_list(static_cast<std::size_t>(mat.cols()), [&](std::size_t j) {
        write_value(mat(static_cast<Eigen::Index>(i),
                        static_cast<Eigen::Index>(j)));
      });
    });
  }

  void write(const std::string& key,
             const Eigen::Matrix<double, Eigen::Dynamic, 1>& vec) override {
    write_eigen_vector(key, vec);
  }

  void write(const std::string& key,
             const Eigen::Matrix<double, 1, Eigen::Dynamic>& vec) override {
    write_eigen_vector(key, vec);
  }

  /**
   * Ends the previous member with a comma if there was one in this record,
   * then starts a new line. Does not test for a stream.
   */
  void write_sep() {
    if (record_needs_comma_)
      *output_ << ",";
    else
      record_needs_comma_ = true;
    *output_ << "\n";
  }

  /** The indentation and the quoted, escaped key. Does not test for a
   * stream. */
  void write_key(const std::string& key) {
    *output_ << indent() << "\"" << process_string(key) << "\" : ";
  }

  /** One double; Inf, -Inf and NaN for the non-finite values. Does not test
   * for a stream. */
  void write_value(double x) {
    if (std::fabs(x) > std::numeric_limits<double>::max())
      *output_ << (x > 0 ? "Inf" : "-Inf");
    else if (std::isnan(x))
      *output_ << "NaN";
    else
      *output_ << x;
  }

  /** A member holding any integer type. */
  template <typename T>
  void write_int_like(const std::string& key, T value) {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    *output_ << value;
  }

  /**
   * The text escaped for a JSON string: backslash, double quote and slash
   * are preceded by a backslash; backspace, form feed, newline, carriage
   * return and tab get their short escapes; every other byte below 0x20
   * (the zero byte, bell and vertical tab among them) becomes \u00XX, since
   * JSON allows no raw control character inside a string. Well-formed UTF-8
   * is copied unchanged; each maximal ill-formed part of a sequence (a
   * stray continuation byte, a cut or overlong sequence, a surrogate, a byte
   * that never occurs in UTF-8) becomes one U+FFFD, so that the output is
   * valid JSON whatever bytes the text holds (a file name, say).
   */
  static std::string process_string(const std::string& text) {
    static const char hex_digits[] = "0123456789abcdef";
    static const char replacement[] = "\xef\xbf\xbd";  // U+FFFD in UTF-8
    std::string result;
    result.reserve(text.size() + text.size() / 8 + 2);
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte >= 0x80) {
        std::size_t length = 0;
        if (utf8_sequence(text, i, length))
          result.append(text, i, length);
        else
          result += replacement;
        i += length;
        continue;
      }
      ++i;
      switch (c) {
        case '\\':
          result += "\\\\";
          break;
        case '"':
          result += "\\\"";
          break;
        case '/':
          result += "\\/";
          break;
        case '\b':
          result += "\\b";
          break;
        case '\f':
          result += "\\f";
          break;
        case '\n':
          result += "\\n";
          break;
        case '\r':
          result += "\\r";
          break;
        case '\t':
          result += "\\t";
          break;
        default:
          if (byte < 0x20) {
            result += "\\u00";
            result += hex_digits[byte >> 4];
            result += hex_digits[byte & 0x0f];
          } else {
            result += c;
          }
      }
    }
    return result;
  }

 private:
  /**
   * Whether a well-formed UTF-8 sequence of two to four bytes starts at
   * text[i] (a byte of 0x80 or more); `length` receives its length, or,
   * when it is ill-formed, the length of its maximal ill-formed part: the
   * lead byte with the continuation bytes that fit it (at least 1). The
   * ranges are those of the Unicode standard's table of well-formed byte
   * sequences (Table 3-7): no overlong form, no surrogate, nothing past
   * U+10FFFF.
   */
  static bool utf8_sequence(const std::string& text, std::size_t i,
                            std::size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t continuations = 0;
    // The range of the first continuation byte; later ones are 80 to BF.
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      continuations = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      continuations = 2;
      if (lead == 0xe0)
        low = 0xa0;
      else if (lead == 0xed)
        high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      continuations = 3;
      if (lead == 0xf0)
        low = 0x90;
      else if (lead == 0xf4)
        high = 0x8f;
    } else {
      length = 1;
      return false;
    }
    length = 1;
    while (length <= continuations && i + length < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i + length]);
      if (next < low || next > high)
        break;
      low = 0x80;
      high = 0xbf;
      ++length;
    }
    return length == continuations + 1;
  }

  std::string indent() const {
    return std::string(
        record_depth_ > 0 ? 2 * static_cast<std::size_t>(record_depth_) : 0,
        ' ');
  }

  void write_string(const std::string& text) {
    *output_ << "\"" << process_string(text) << "\"";
  }

  void write_complex(const std::complex<double>& z) {
    *output_ << "[";
    write_value(z.real());
    *output_ << ", ";
    write_value(z.imag());
    *output_ << "]";
  }

  // "[ ", the elements joined by ", ", " ]"; an empty list is "[  ]".
  template <typename F>
  void write_list(std::size_t size, const F& write_element) {
    *output_ << "[ ";
    for (std::size_t i = 0; i < size; ++i) {
      if (i > 0)
        *output_ << ", ";
      write_element(i);
    }
    *output_ << " ]";
  }

  template <typename Vec>
  void write_eigen_vector(const std::string& key, const Vec& vec) {
    if (output_ == nullptr)
      return;
    write_sep();
    write_key(key);
    write_list(static_cast<std::size_t>(vec.size()), [&](std::size_t i) {
      write_value(vec(static_cast<Eigen::Index>(i)));
    });
  }

  std::unique_ptr<Stream, Deleter> output_;
  bool record_needs_comma_{false};
  int record_depth_{0};
};

}  // namespace callbacks
}  // namespace vela

#endif
