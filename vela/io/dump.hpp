#ifndef VELA_IO_DUMP_HPP
#define VELA_IO_DUMP_HPP

#include "vela/io/map_var_context.hpp"

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace vela {
namespace io {

/**
 * Scanner of the R dump format: statements name <- value, where a value
 * is a number, a range a:b, c(...), integer(n), double(n) or
 * structure(data, .Dim = dims); as in R, one ";" on a statement's line
 * may end it. Keyword letters and punctuation are read skipping
 * whitespace; names and numbers are read character by character.
 */
class dump_reader {
 public:
  /** Reads the whole stream at once; the scanner works on the text. */
  explicit dump_reader(std::istream& in);

  /**
   * Reads the next statement and the one ";" that may end it on its line.
   * Returns false at the end of the input, blanks and "#" comments (to the
   * end of their line) skipped.
   *
   * @param source the file name shown in the error for text that cannot
   *   start an assignment
   * @throw std::invalid_argument "data <name> <finding>" for a malformed
   *   value; "R dump file \"<source>\", line <n>: expected an assignment
   *   name <- value, found \"<text>\"" for text that starts no assignment
   *   (a character that cannot begin a name, a ";" that ends no statement,
   *   an unclosed quoted name, a name not followed by "<-")
   */
  bool next(const std::string& source = "");

  const std::string& name() const { return name_; }
  bool is_int() const { return stack_r_.empty(); }
  std::vector<int>& int_values() { return stack_i_; }
  std::vector<double>& double_values() { return stack_r_; }
  std::vector<std::size_t>& dims() { return dims_; }

  bool scan_char(char c);
  bool scan_chars(const char* s);
  bool scan_name_unquoted();
  void scan_number();
  void scan_number(bool negate);
  int scan_int();
  int get_int();
  std::size_t scan_dim();
  bool scan_seq_value();
  bool scan_zero_integers();
  bool scan_zero_doubles();
  bool scan_struct_value();

 private:
  static constexpr int eof_ = std::char_traits<char>::eof();

  int get_plain();
  int get_skip();
  int peek_plain();
  void put_back(int c);
  bool scan_name();
  void scan_value();
  void scan_statement_end();
  bool scan_nan();
  double scan_double();
  void add_real(double x);
  void add_int_range(long long from, long long to);
  bool scan_zeros(bool integers);
  std::string rest_of_line(const std::vector<int>& back,
                           std::size_t pos) const;

  std::string buf_;
  std::string name_;
  std::vector<int> stack_i_;
  std::vector<double> stack_r_;
  std::vector<std::size_t> dims_;
  std::string text_;
  std::size_t pos_ = 0;
  // The line of the next character to read, counting put-back newlines.
  std::size_t line_ = 1;
  // The line of the current statement's last character.
  std::size_t value_end_line_ = 1;
  // Characters put back, the next one last. A failed keyword match returns
  // its matched letters but not the blanks skipped between them, so the
  // text cannot simply be rewound.
  std::vector<int> back_;
  // back_ as it was at the start of the current statement.
  std::vector<int> start_back_;
};

/**
 * The variable context read from an R dump text, to its end. A name
 * assigned more than once keeps its last value, of whichever type.
 */
class dump : public map_var_context {
 public:
  /**
   * @param source the file name for the error of text that is no
   *   assignment
   * @throw std::invalid_argument for the first malformed value or text
   *   that is no assignment
   */
  explicit dump(std::istream& in, const std::string& source = "");

  void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const override;
};

}  // namespace io
}  // namespace vela

#endif
