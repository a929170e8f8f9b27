/*
 * Cuts a line at each comma, searching onward from the last cut until no comma is left.
 */
#include "vela/io/split_csv_line.hpp"

namespace vela {
namespace io {

std::vector<std::string> split_csv_line(const std::string& line) {
  std::vector<std::string> pieces;
  std::size_t begin = 0;
  while (true) {
    std::size_t comma = line.find(',', begin);
    if (comma == std::string::npos) {
      pieces.push_back(line.substr(begin));
      return pieces;
    }
    pieces.push_back(line.substr(begin, comma - begin));
    // For "a," begin becomes 2, the line's length, where substr still yields the empty last field.
    begin = comma + 1;
  }
}

}  // namespace io
}  // namespace vela
