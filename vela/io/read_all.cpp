#include "vela/io/read_all.hpp"

#include <ios>

namespace vela {
namespace io {

std::string read_all(std::istream& in) {
  std::string text;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || !in.good())
    return text;
  // Blocks that double from 4 KiB to 16 MiB: few calls for a large file,
  // little waste (the string is zero-filled before each read) for a small
  // one.
  std::size_t block = std::size_t(1) << 12;
  static const std::size_t largest_block = std::size_t(1) << 24;
  std::size_t size = 0;
  while (true) {
    text.resize(size + block);
    std::streamsize got = buffer->sgetn(&text[size],
                                        static_cast<std::streamsize>(block));
    if (got <= 0)
      break;
    size += static_cast<std::size_t>(got);
    if (block < largest_block)
      block *= 2;
  }
  text.resize(size);
  in.setstate(std::ios_base::eofbit);
  return text;
}

}  // namespace io
}  // namespace vela
