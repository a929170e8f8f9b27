#include "vela/io/read_all.hpp"

#include <ios>

namespace vela {
namespace io {

std::string read_all(std::istream& in) {
  std::string text;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || !in.good())
    return text;
  // Blocks of 1 MiB: few enough calls for a large file, little waste for a
  // small one.
  static const std::size_t block = std::size_t(1) << 20;
  std::size_t size = 0;
  while (true) {
    text.resize(size + block);
    std::streamsize got = buffer->sgetn(&text[size],
                                        static_cast<std::streamsize>(block));
    if (got <= 0)
      break;
    size += static_cast<std::size_t>(got);
  }
  text.resize(size);
  in.setstate(std::ios_base::eofbit);
  return text;
}

}  // namespace io
}  // namespace vela
