#ifndef VELA_IO_READ_ALL_HPP
#define VELA_IO_READ_ALL_HPP

#include <istream>
#include <string>

namespace vela {
namespace io {

/**
 * The rest of a stream as one string, read in large blocks from its buffer
 * rather than a character at a time: the readers scan the text in memory.
 *
 * @throw std::ios_base::failure when the stream's buffer fails while read
 */
std::string read_all(std::istream& in);

}  // namespace io
}  // namespace vela

#endif
