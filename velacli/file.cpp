#include "velacli/file.hpp"

#include "velacli/output_file_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace velacli {
namespace file {

bool valid_dot_suffix(char before, char dot, char after) {
  auto ordinary = [](char c) { return c != '\0' && c != '.' && c != '/'; };
  return dot == '.' && ordinary(before) && ordinary(after);
}

std::size_t find_dot_suffix(const std::string& name) {
  if (name.size() < 2)
    return std::string::npos;
  std::size_t last = name.size() - 1;
  // Position 0 is never a suffix dot: a leading dot names a hidden file.
  for (std::size_t i = last; i >= 1; --i) {
    if (name[i] == '/')
      return std::string::npos;
    if (i != last && valid_dot_suffix(name[i - 1], name[i], name[i + 1]))
      return i;
  }
  return std::string::npos;
}

std::string get_suffix(const std::string& name) {
  if (name.empty())
    return "";
  std::size_t slash = name.rfind('/');
  std::string last_part
      = slash == std::string::npos ? name : name.substr(slash);
  std::size_t dot = find_dot_suffix(last_part);
  return dot == std::string::npos ? "" : last_part.substr(dot);
}

std::pair<std::string, std::string> get_basename_suffix(
    const std::string& name) {
  if (name.empty())
    return {"", ""};
  std::string suffix = get_suffix(name);
  if (suffix.size() < 2)
    return {name, ""};
  return {name.substr(0, name.size() - suffix.size()), suffix};
}

std::vector<std::string> make_filenames(const std::string& name,
                                        const std::string& tag,
                                        const std::string& type,
                                        unsigned int count,
                                        unsigned int first_number) {
  std::pair<std::string, std::string> base_suffix = get_basename_suffix(name);
  const std::string& base = base_suffix.first;
  std::string suffix = base_suffix.second;
  if (type != ".csv" || suffix.empty())
    suffix = type;
  std::vector<std::string> names;
  names.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    std::string file_name = base + tag;
    if (count != 1)
      file_name += "_" + std::to_string(first_number + i);
    names.push_back(file_name + suffix);
  }
  return names;
}

bool check_approx_same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty())
    return false;
  // Signed positions, so that running past the start is a test of < 0.
  long i = static_cast<long>(a.size()) - 1;
  long j = static_cast<long>(b.size()) - 1;
  while (a[i] == b[j]) {
    char matched = a[i];
    --i;
    --j;
    if (matched == '/') {
      // "dir/./x" and "dir/x" differ only by the "." before a slash.
      if (i >= 0 && a[i] == '.')
        --i;
      if (j >= 0 && b[j] == '.')
        --j;
    }
    if (i < 0 || j < 0) {
      // The shorter name is a tail of the longer: the same file only when
      // that tail starts a path component of the longer (out.csv and
      // run/out.csv), not in the middle of one (draws.csv and mydraws.csv).
      if ((i < 0 && j < 0) || matched == '/')
        return true;
      return i < 0 ? b[j] == '/' : a[i] == '/';
    }
  }
  return false;
}

void validate_output_filename(const std::string& name) {
  auto ends_with = [&name](const std::string& end) {
    return name.size() >= end.size()
           && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (name.empty())
    return;
  if (ends_with("/") || ends_with("..") || ends_with("/."))
    throw std::invalid_argument("Ill-formed output filename " + name + "\n");
}

void check_name_characters(const std::string& argument,
                           const std::string& name) {
  auto control = [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  };
  if (std::none_of(name.begin(), name.end(), control))
    return;
  // The name as a reader can see it: the message itself must not break
  // lines or move the cursor of the terminal it goes to.
  static const char hex_digits[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : name) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (control(c)) {
      const unsigned char byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown += hex_digits[byte >> 4];
      shown += hex_digits[byte & 0x0f];
    } else {
      shown += c;
    }
  }
  throw std::invalid_argument("Ill-formed file name in argument '" + argument
                              + "', \"" + shown
                              + "\": a file name may not hold a control "
                                "character\n");
}

std::invalid_argument cannot_create_error(const std::string& name,
                                          int error) {
  std::string text = "Can't create output file, \"" + name + "\"";
  if (error != 0)
    text += ": " + std::system_category().message(error);
  return std::invalid_argument(text + "\n");
}

std::ifstream safe_open(const std::string& name) {
  // A directory opens as a stream that reads as empty, which every reader
  // would take for a file without variables.
  std::error_code ec;
  if (!name.empty() && std::filesystem::is_directory(name, ec))
    throw std::invalid_argument("Can't open specified file, \"" + name
                                + "\": it is a directory\n");
  std::ifstream stream(name);
  if (!name.empty() && stream.fail())
    throw std::invalid_argument("Can't open specified file, \"" + name
                                + "\"\n");
  return stream;
}

std::unique_ptr<std::ofstream> safe_create(const std::string& name,
                                           int sig_figs) {
  errno = 0;
  std::unique_ptr<std::ofstream> stream
      = std::make_unique<output_file_stream>(name);
  // A file that cannot be created would otherwise swallow every line
  // written to it while the run reports success.
  if (stream->fail())
    throw cannot_create_error(name, errno);
  stream->exceptions(std::ios_base::badbit);
  if (sig_figs >= 0)
    stream->precision(sig_figs);
  return stream;
}

}  // namespace file
}  // namespace velacli
