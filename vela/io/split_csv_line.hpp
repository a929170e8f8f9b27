#ifndef VELA_IO_SPLIT_CSV_LINE_HPP
#define VELA_IO_SPLIT_CSV_LINE_HPP

#include <string>
#include <vector>

namespace vela {
namespace io {

/**
 * The fields of one line of the program's own CSV: the pieces between
 * commas, empty pieces kept, so a line with k commas has k + 1 fields (an
 * empty line has one, empty). The program never quotes a field, so a comma
 * always separates.
 */
std::vector<std::string> split_csv_line(const std::string& line);

}  // namespace io
}  // namespace vela

#endif
