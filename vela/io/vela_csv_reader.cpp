#include "vela/io/vela_csv_reader.hpp"

#include "vela/io/split_csv_line.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace vela {
namespace io {

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)); }

std::string trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin]))
    ++begin;
  while (end > begin && is_blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

void remove_default_marker(std::string& value) {
  static const std::string marker = " (Default)";
  std::size_t at = value.find(marker);
  if (at != std::string::npos)
    value.erase(at, marker.size());
}

// The text after the comment character, which is the line's first
// non-blank character; the whole line when there is none.
std::string after_comment_mark(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t\n\v\f\r");
  if (at != std::string::npos && line[at] == '#')
    return line.substr(at + 1);
  return line;
}

std::size_t count_commas(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
}

// Stream extraction: a value that does not read leaves the target as the
// extraction sets it (0, or false for a bool).
template <typename T>
void read_value(const std::string& text, T& target) {
  std::istringstream in(text);
  in >> target;
}

void store_setting(const std::string& key, const std::string& value,
                   vela_csv_metadata& metadata) {
  if (key == "vela_version_major") {
    read_value(value, metadata.vela_version_major);
  } else if (key == "vela_version_minor") {
    read_value(value, metadata.vela_version_minor);
  } else if (key == "vela_version_patch") {
    read_value(value, metadata.vela_version_patch);
  } else if (key == "model") {
    metadata.model = value;
  } else if (key == "num_samples" || key == "output_samples") {
    read_value(value, metadata.num_samples);
  } else if (key == "num_warmup") {
    read_value(value, metadata.num_warmup);
  } else if (key == "save_warmup") {
    // The header prints bools as words; a bool extraction reads 0 or 1.
    read_value(value == "true" ? std::string("1") : value,
               metadata.save_warmup);
  } else if (key == "thin") {
    read_value(value, metadata.thin);
  } else if (key == "id") {
    read_value(value, metadata.chain_id);
  } else if (key == "init") {
    metadata.init = trim(value);
  } else if (key == "seed") {
    read_value(value, metadata.seed);
    metadata.random_seed = false;
  } else if (key == "append_samples") {
    read_value(value, metadata.append_samples);
  } else if (key == "method") {
    metadata.method = value;
  } else if (key == "algorithm") {
    metadata.algorithm = value;
  } else if (key == "engine") {
    metadata.engine = value;
  } else if (key == "max_depth") {
    read_value(value, metadata.max_depth);
  }
}

// Reads every following line that begins with "#".
std::vector<std::string> read_comment_lines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (in.peek() == '#' && std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// The text of a field for a message: control bytes shown as "?", long
// texts cut, so that the message stays one readable line.
std::string shown_field(const std::string& text) {
  static const std::size_t shown = 40;
  std::string out = text.size() > shown ? text.substr(0, shown) + "..." : text;
  for (char& c : out)
    if (std::iscntrl(static_cast<unsigned char>(c)))
      c = '?';
  return out;
}

// Where a data line stands: the file and line when known, else the row.
std::string location(const vela_csv_source& source, std::size_t line,
                     std::size_t row) {
  std::string where;
  if (!source.file.empty())
    where = "file \"" + source.file + "\", ";
  if (source.first_line > 0)
    where += "line " + std::to_string(line);
  else
    where += "row " + std::to_string(row);
  return where;
}

// A value of the draws, narrowed to double, when the whole field (blanks
// trimmed) is one number. A value beyond the range of double becomes the
// infinity of its sign, which the narrowing would leave undefined.
bool to_double(const std::string& field, double& value) {
  std::string text = trim(field);
  if (text.empty() || is_blank(text[0]))
    return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long double x = std::strtold(begin, &end);
  // ERANGE: beyond the range of long double (overflow or underflow).
  if (end != begin + text.size() || errno == ERANGE)
    return false;
  if (std::fabs(x) > std::numeric_limits<double>::max())
    value = x > 0 ? std::numeric_limits<double>::infinity()
                  : -std::numeric_limits<double>::infinity();
  else
    value = static_cast<double>(x);
  return true;
}

// The seconds of a timing line: the text after the 17-character lead-in
// ("# " and " Elapsed Time: ", or "# " and 15 blanks) up to " seconds".
double timing_seconds(const std::string& line) {
  static const std::size_t lead_in = 17;
  std::size_t end = line.find(" seconds");
  std::size_t length
      = (end == std::string::npos || end < lead_in) ? std::string::npos
                                                    : end - lead_in;
  // A line shorter than the lead-in holds no number: 0 seconds.
  if (line.size() < lead_in)
    return 0;
  std::string number = line.substr(lead_in, length);
  double seconds = 0;
  read_value(number, seconds);
  return seconds;
}

}  // namespace

void vela_csv_reader::read_metadata(std::istream& in,
                                    vela_csv_metadata& metadata) {
  std::vector<std::string> lines = read_comment_lines(in);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = after_comment_mark(lines[i]);
    std::size_t equal = line.find('=');
    if (equal != std::string::npos) {
      std::string key = trim(line.substr(0, equal));
      std::string value = trim(line.substr(equal + 1));
      remove_default_marker(value);
      store_setting(key, value, metadata);
    } else if (line == " data") {
      // The data group prints its file on the next line, as "file = name".
      if (i + 1 >= lines.size())
        continue;
      std::string file_line = after_comment_mark(lines[++i]);
      std::size_t file_equal = file_line.find('=');
      if (file_equal == std::string::npos)
        continue;
      std::string key = trim(file_line.substr(0, file_equal));
      // Only the one blank after "=" is skipped; a line that ends at the
      // "=" or its blank names no file.
      std::string value = file_equal + 2 <= file_line.size()
                              ? file_line.substr(file_equal + 2)
                              : std::string();
      remove_default_marker(value);
      if (key == "file")
        metadata.data = value;
    }
  }
}

bool vela_csv_reader::read_column_names(std::istream& in,
                                        std::vector<std::string>& header) {
  int next = in.peek();
  if (next == std::char_traits<char>::eof() || !std::isalpha(next))
    return false;
  std::string line;
  std::getline(in, line);
  std::vector<std::string> pieces = split_csv_line(line);
  header.resize(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i)
    header[i] = trim(pieces[i]);
  return true;
}

void vela_csv_reader::read_adaptation(std::istream& in,
                                      vela_csv_adaptation& adaptation) {
  if (!in.good() || in.peek() != '#')
    return;
  std::vector<std::string> lines = read_comment_lines(in);
  // Line 0 is the title, line 1 "Step size = " and the number, line 2 the
  // metric's title, lines 3 on the rows of the inverse metric.
  if (lines.size() < 2)
    return;
  std::size_t equal = lines[1].find('=');
  if (equal != std::string::npos)
    read_value(lines[1].substr(equal + 1), adaptation.step_size);
  if (lines.size() < 4)
    return;
  std::string first_row = after_comment_mark(lines[3]);
  std::size_t columns = count_commas(first_row) + 1;
  if (columns == 1) {
    // A one-parameter metric has no comma; take it only when its one entry
    // reads as a number, so a line of text is never taken for a metric.
    std::istringstream entry(first_row);
    double value;
    if (!(entry >> value) || !(entry >> std::ws).eof())
      return;
  }
  std::size_t rows = lines.size() - 3;
  adaptation.metric.setZero(static_cast<Eigen::Index>(rows),
                            static_cast<Eigen::Index>(columns));
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<std::string> entries
        = split_csv_line(after_comment_mark(lines[3 + r]));
    // Every row is read as wide as the first; missing entries stay 0 and
    // extra entries are ignored.
    for (std::size_t c = 0; c < columns && c < entries.size(); ++c)
      read_value(trim(entries[c]),
                 adaptation.metric(static_cast<Eigen::Index>(r),
                                   static_cast<Eigen::Index>(c)));
  }
}

void vela_csv_reader::read_draws(
    std::istream& in,
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>& samples,
    vela_csv_timing& timing, const vela_csv_source& source) {
  if (!in.good() || in.peek() == '#')
    return;
  std::vector<std::string> data_lines;
  // The file line of each data line, for the messages of the conversion.
  std::vector<std::size_t> line_numbers;
  std::size_t expected_columns = source.columns;
  std::size_t line_number = source.first_line;
  std::string line;
  while (in.good()) {
    int next = in.peek();
    bool is_comment = next == '#';
    bool is_empty = next == '\n';
    if (!std::getline(in, line))
      break;
    ++line_number;
    if (is_empty)
      continue;
    if (line.empty())
      break;
    // A file the program wrote ends every row with a line end; a last row
    // without one was cut short (a run killed while it wrote, a copy cut
    // off), and its last field may read as a different number.
    if (!is_comment && in.eof())
      throw std::invalid_argument(
          "Error reading draws, "
          + location(source, line_number - 1, data_lines.size() + 1)
          + ": the file ends inside a row (the line has no line end)");
    if (is_comment) {
      if (line.find("(Warm-up)") != std::string::npos)
        timing.warmup += timing_seconds(line);
      else if (line.find("(Sampling)") != std::string::npos)
        timing.sampling += timing_seconds(line);
      continue;
    }
    std::size_t columns = count_commas(line) + 1;
    if (expected_columns == 0)
      expected_columns = columns;
    if (columns != expected_columns) {
      std::string message = "Error: expected "
                            + std::to_string(expected_columns)
                            + " columns, but found " + std::to_string(columns)
                            + " instead for row "
                            + std::to_string(data_lines.size() + 1);
      if (!source.file.empty() || source.first_line > 0)
        message += " (" + location(source, line_number - 1,
                                   data_lines.size() + 1) + ")";
      throw std::invalid_argument(message);
    }
    data_lines.push_back(line);
    line_numbers.push_back(line_number - 1);
  }
  if (data_lines.empty())
    return;
  Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic> values(
      static_cast<Eigen::Index>(data_lines.size()),
      static_cast<Eigen::Index>(expected_columns));
  for (std::size_t r = 0; r < data_lines.size(); ++r) {
    std::vector<std::string> fields = split_csv_line(data_lines[r]);
    for (std::size_t c = 0; c < expected_columns; ++c) {
      double& entry
          = values(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
      if (!to_double(fields[c], entry))
        throw std::invalid_argument(
            "Error reading draws, " + location(source, line_numbers[r], r + 1)
            + ", column " + std::to_string(c + 1) + ": \""
            + shown_field(trim(fields[c])) + "\" is not a number");
    }
  }
  samples = std::move(values);
}

}  // namespace io
}  // namespace vela
