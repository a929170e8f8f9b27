#include "vela/io/dump.hpp"

#include "vela/io/read_all.hpp"

#include <cctype>
#include <climits>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace vela {
namespace io {

namespace {

[[noreturn]] void syntax_error() {
  throw std::invalid_argument("syntax error");
}

// Readers take the product of the dimensions as the number of values, so
// a structure that does not hold exactly that many is refused.
[[noreturn]] void structure_mismatch(std::size_t count,
                                     const std::string& dims) {
  std::stringstream msg;
  msg << "structure has " << count
      << " values, which do not match its dimensions (" << dims << ")";
  throw std::invalid_argument(msg.str());
}

bool is_name_char(int c) {
  return std::isalnum(c) || c == '.' || c == '_';
}

}  // namespace

dump_reader::dump_reader(std::istream& in) : text_(read_all(in)) {}

int dump_reader::get_plain() {
  int c;
  if (!back_.empty()) {
    c = back_.back();
    back_.pop_back();
  } else if (pos_ < text_.size()) {
    c = static_cast<unsigned char>(text_[pos_++]);
  } else {
    return eof_;
  }
  if (c == '\n')
    ++line_;
  return c;
}

// A "#" outside a name or number starts a comment that runs to the end of
// its line; R skips it as it skips blanks.
int dump_reader::get_skip() {
  int c = get_plain();
  while (c != eof_ && (std::isspace(c) || c == '#')) {
    if (c == '#') {
      while (c != eof_ && c != '\n')
        c = get_plain();
      continue;
    }
    c = get_plain();
  }
  return c;
}

int dump_reader::peek_plain() {
  if (!back_.empty())
    return back_.back();
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : eof_;
}

void dump_reader::put_back(int c) {
  if (c == eof_)
    return;
  if (c == '\n')
    --line_;
  back_.push_back(c);
}

std::string dump_reader::rest_of_line(const std::vector<int>& back,
                                      std::size_t pos) const {
  std::string text(back.rbegin(), back.rend());
  std::size_t end = text_.find('\n', pos);
  std::size_t stop = end == std::string::npos ? text_.size() : end;
  text.append(text_, pos, stop - pos);
  text = text.substr(0, text.find('\n'));
  // Long enough to recognise, short enough for one line of a message; a
  // control byte is shown as "?" so that the message stays one line.
  static const std::size_t shown = 40;
  if (text.size() > shown)
    text = text.substr(0, shown) + "...";
  for (char& ch : text)
    if (std::iscntrl(static_cast<unsigned char>(ch)))
      ch = '?';
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  return text;
}

bool dump_reader::scan_char(char c) {
  int got = get_skip();
  if (got == static_cast<unsigned char>(c))
    return true;
  put_back(got);
  return false;
}

bool dump_reader::scan_chars(const char* s) {
  std::size_t n = std::strlen(s);
  for (std::size_t i = 0; i < n; ++i) {
    int got = get_skip();
    if (got != static_cast<unsigned char>(s[i])) {
      put_back(got);
      for (std::size_t j = i; j > 0; --j)
        put_back(static_cast<unsigned char>(s[j - 1]));
      return false;
    }
  }
  return true;
}

bool dump_reader::scan_name_unquoted() {
  int c = get_skip();
  if (c == eof_ || !std::isalpha(c))
    return false;
  name_.push_back(static_cast<char>(c));
  for (c = get_plain(); c != eof_ && is_name_char(c); c = get_plain())
    name_.push_back(static_cast<char>(c));
  put_back(c);
  return true;
}

bool dump_reader::scan_name() {
  int c = get_skip();
  if (c == '"') {
    c = get_skip();
    if (c == eof_ || !std::isalpha(c))
      return false;
    name_.push_back(static_cast<char>(c));
    for (c = get_plain(); c != eof_ && is_name_char(c); c = get_plain())
      name_.push_back(static_cast<char>(c));
    put_back(c);
    return scan_char('"');
  }
  put_back(c);
  if (scan_char('\''))
    return scan_name_unquoted() && scan_char('\'');
  return scan_name_unquoted();
}

bool dump_reader::next(const std::string& source) {
  buf_.clear();
  name_.clear();
  stack_i_.clear();
  stack_r_.clear();
  dims_.clear();
  int c = get_skip();
  if (c == eof_)
    return false;
  put_back(c);
  // Where the statement starts, for the message should it start none: the
  // text is looked at only then, since a search to the end of a long line
  // for every statement would make reading quadratic.
  std::size_t line = line_;
  std::size_t start = pos_;
  start_back_.assign(back_.begin(), back_.end());
  if (!scan_name() || !scan_char('<') || !scan_char('-')) {
    std::string found = rest_of_line(start_back_, start);
    std::stringstream msg;
    msg << (source.empty() ? std::string("R dump text")
                           : "R dump file \"" + source + "\"")
        << ", line " << line
        << ": expected an assignment name <- value, found \"" << found
        << "\"";
    throw std::invalid_argument(msg.str());
  }
  try {
    scan_value();
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument("data " + name_ + " " + e.what());
  }
  scan_statement_end();
  return true;
}

// R ends a statement at the end of its line or at one ";" on that line
// (x <- 1; y <- 2). A second ";", or one on a later line, is no statement
// in R's grammar: it is left to start the next statement, which refuses it
// as any other text that starts no assignment.
void dump_reader::scan_statement_end() {
  int c = get_skip();
  if (c != ';' || line_ != value_end_line_)
    put_back(c);
}

void dump_reader::scan_value() {
  if (scan_char('c')) {
    if (!scan_seq_value())
      syntax_error();
  } else if (scan_chars("integer")) {
    if (!scan_zero_integers())
      syntax_error();
  } else if (scan_chars("double")) {
    if (!scan_zero_doubles())
      syntax_error();
  } else if (scan_chars("structure")) {
    if (!scan_struct_value())
      syntax_error();
  } else {
    // scan_number marks where the value ends: the test for ":" may skip a
    // line end before it finds something else.
    scan_number();
    if (scan_char(':')) {
      if (!stack_r_.empty() || stack_i_.size() != 1)
        syntax_error();
      scan_number();
      if (!stack_r_.empty() || stack_i_.size() != 2)
        syntax_error();
      long long from = stack_i_[0];
      long long to = stack_i_[1];
      stack_i_.clear();
      add_int_range(from, to);
      dims_.assign(1, stack_i_.size());
    }
    return;
  }
  value_end_line_ = line_;
}

void dump_reader::add_int_range(long long from, long long to) {
  long long step = to >= from ? 1 : -1;
  stack_i_.reserve(stack_i_.size()
                   + static_cast<std::size_t>((to - from) * step + 1));
  for (long long v = from;; v += step) {
    stack_i_.push_back(static_cast<int>(v));
    if (v == to)
      break;
  }
}

void dump_reader::add_real(double x) {
  if (!stack_i_.empty()) {
    stack_r_.insert(stack_r_.end(), stack_i_.begin(), stack_i_.end());
    stack_i_.clear();
  }
  stack_r_.push_back(x);
}

void dump_reader::scan_number() {
  int c = get_skip();
  if (c == '-') {
    scan_number(true);
    return;
  }
  put_back(c);
  scan_char('+');
  scan_number(false);
}

bool dump_reader::scan_nan() {
  static const char letters[] = "NAN";
  int got[3];
  for (int i = 0; i < 3; ++i) {
    got[i] = get_skip();
    if (got[i] == eof_ || std::toupper(got[i]) != letters[i]) {
      for (int j = i; j >= 0; --j)
        put_back(got[j]);
      return false;
    }
  }
  return true;
}

void dump_reader::scan_number(bool negate) {
  if (scan_chars("Inf")) {
    value_end_line_ = line_;
    if (scan_chars("inity"))
      value_end_line_ = line_;
    double inf = std::numeric_limits<double>::infinity();
    add_real(negate ? -inf : inf);
    return;
  }
  if (scan_nan()) {
    value_end_line_ = line_;
    add_real(std::numeric_limits<double>::quiet_NaN());
    return;
  }
  buf_.clear();
  bool all_digits = true;
  for (int c = get_plain();; c = get_plain()) {
    if (c != eof_ && std::isdigit(c)) {
      buf_.push_back(static_cast<char>(c));
    } else if (c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e') {
      buf_.push_back(static_cast<char>(c));
      all_digits = false;
    } else {
      put_back(c);
      break;
    }
  }
  value_end_line_ = line_;
  if (!all_digits || !stack_r_.empty()) {
    double x = scan_double();
    add_real(negate ? -x : x);
    return;
  }
  int n = get_int();
  int c = peek_plain();
  if (c == 'l' || c == 'L')
    get_plain();
  stack_i_.push_back(negate ? -n : n);
}

double dump_reader::scan_double() {
  double x = 0;
  bool ok = true;
  try {
    x = std::stod(buf_);
  } catch (const std::invalid_argument&) {
    ok = false;
  } catch (const std::out_of_range&) {
    ok = false;
  }
  if (ok && x == 0) {
    // A text with a non-zero digit in its mantissa that converts to zero
    // has underflowed.
    for (char c : buf_) {
      if (c == 'e' || c == 'E')
        break;
      if (c >= '1' && c <= '9') {
        ok = false;
        break;
      }
    }
  }
  if (!ok)
    throw std::invalid_argument("value " + buf_ + " beyond numeric range");
  return x;
}

int dump_reader::get_int() {
  long v = 0;
  bool ok = true;
  try {
    v = std::stol(buf_);
  } catch (const std::invalid_argument&) {
    ok = false;
  } catch (const std::out_of_range&) {
    ok = false;
  }
  if (!ok || v < INT_MIN || v > INT_MAX)
    throw std::invalid_argument("value " + buf_ + " beyond int range");
  return static_cast<int>(v);
}

int dump_reader::scan_int() {
  buf_.clear();
  for (int c = get_plain();; c = get_plain()) {
    if (c != eof_ && std::isspace(c))
      continue;
    if (c != eof_ && std::isdigit(c)) {
      buf_.push_back(static_cast<char>(c));
    } else {
      put_back(c);
      break;
    }
  }
  return get_int();
}

std::size_t dump_reader::scan_dim() {
  buf_.clear();
  for (int c = get_plain();; c = get_plain()) {
    if (c != eof_ && std::isspace(c))
      continue;
    if (c != eof_ && std::isdigit(c)) {
      buf_.push_back(static_cast<char>(c));
    } else {
      put_back(c);
      break;
    }
  }
  int c = peek_plain();
  if (c == 'l' || c == 'L')
    get_plain();
  unsigned long long d = 0;
  bool ok = true;
  try {
    d = std::stoull(buf_);
  } catch (const std::invalid_argument&) {
    ok = false;
  } catch (const std::out_of_range&) {
    ok = false;
  }
  if (!ok || d > std::numeric_limits<std::size_t>::max())
    throw std::invalid_argument("value " + buf_
                                + " beyond array dimension range");
  return static_cast<std::size_t>(d);
}

bool dump_reader::scan_seq_value() {
  if (!scan_char('('))
    return false;
  if (scan_char(')')) {
    dims_.assign(1, 0);
    return true;
  }
  do {
    scan_number();
  } while (scan_char(','));
  dims_.assign(1, stack_i_.size() + stack_r_.size());
  return scan_char(')');
}

bool dump_reader::scan_zeros(bool integers) {
  int c = get_skip();
  if (c != '(') {
    put_back(c);
    return false;
  }
  if (scan_char(')')) {
    dims_.assign(1, 0);
    return true;
  }
  int n = scan_int();
  if (integers)
    stack_i_.insert(stack_i_.end(), static_cast<std::size_t>(n), 0);
  else
    stack_r_.insert(stack_r_.end(), static_cast<std::size_t>(n), 0.0);
  if (!scan_char(')'))
    return false;
  dims_.assign(1, static_cast<std::size_t>(n));
  return true;
}

bool dump_reader::scan_zero_integers() { return scan_zeros(true); }

bool dump_reader::scan_zero_doubles() { return scan_zeros(false); }

bool dump_reader::scan_struct_value() {
  if (!scan_char('('))
    return false;
  if (scan_chars("integer")) {
    if (!scan_zero_integers())
      return false;
  } else if (scan_chars("double")) {
    if (!scan_zero_doubles())
      return false;
  } else if (scan_char('c')) {
    if (!scan_seq_value())
      return false;
  } else {
    // R writes a range with a negative end as -1:4.
    int from = scan_char('-') ? -scan_int() : scan_int();
    if (!scan_char(':'))
      return false;
    int to = scan_char('-') ? -scan_int() : scan_int();
    add_int_range(from, to);
  }
  dims_.clear();
  if (!scan_char(','))
    return false;
  // R before 4.0 writes ".Dim = ", R 4 writes "dim = ".
  if (scan_char('.')) {
    if (!scan_chars("Dim"))
      return false;
  } else if (!scan_chars("dim")) {
    return false;
  }
  if (!scan_char('='))
    return false;
  std::size_t count = stack_i_.size() + stack_r_.size();
  if (scan_char('c')) {
    if (!scan_char('('))
      return false;
    do {
      dims_.push_back(scan_dim());
    } while (scan_char(','));
    if (!scan_char(')'))
      return false;
  } else {
    std::size_t from = scan_dim();
    // R writes the extent of a one-dimensional array alone, as "dim = 3L".
    std::size_t to = scan_char(':') ? scan_dim() : from;
    std::size_t length = to >= from ? to - from : from - to;
    // More than 64 extents multiply past any count of values unless one of
    // them is 0 and there are no values: refuse before expanding the range.
    if (length >= 64 && (count > 0 || (from != 0 && to != 0))) {
      std::stringstream msg;
      msg << from << ":" << to;
      structure_mismatch(count, msg.str());
    }
    for (std::size_t d = from;; d = to >= from ? d + 1 : d - 1) {
      dims_.push_back(d);
      if (d == to)
        break;
    }
  }
  if (!scan_char(')'))
    return false;
  std::size_t expected;
  if (!internal::checked_product(dims_, expected) || expected != count) {
    std::stringstream msg;
    for (std::size_t i = 0; i < dims_.size(); ++i)
      msg << (i > 0 ? "," : "") << dims_[i];
    structure_mismatch(count, msg.str());
  }
  return true;
}

dump::dump(std::istream& in, const std::string& source) {
  dump_reader reader(in);
  while (reader.next(source)) {
    // A later assignment replaces an earlier one whatever either's type, as
    // in R: a name is in one of the two maps at most.
    if (reader.is_int()) {
      vars_r_.erase(reader.name());
      vars_i_[reader.name()] = std::make_pair(std::move(reader.int_values()),
                                              std::move(reader.dims()));
    } else {
      vars_i_.erase(reader.name());
      vars_r_[reader.name()] = std::make_pair(
          std::move(reader.double_values()), std::move(reader.dims()));
    }
  }
}

void dump::validate_dims(const std::string& stage, const std::string& name,
                         const std::string& base_type,
                         const std::vector<std::size_t>& dims_declared) const {
  vela::io::validate_dims(*this, stage, name, base_type, dims_declared);
}

}  // namespace io
}  // namespace vela
