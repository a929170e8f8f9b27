#include "vela/io/read_all.hpp"

#include <ios>

namespace vela {
namespace io {

std::string read_all(std::istream& in) {
  std::string text;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || !in.good())
    return text;
  // A file's remaining size is known from its buffer: one read into a
  // string of that size. A pipe or string stream is read in blocks that
  // double from 4 KiB to 16 MiB, so that a small input wastes little (the
  // string is zero-filled before each read) and a large one needs few calls.
  std::size_t block = std::size_t(1) << 12;
  const std::streamoff here = buffer->pubseekoff(0, std::ios_base::cur,
                                                 std::ios_base::in);
  if (here >= 0) {
    const std::streamoff end = buffer->pubseekoff(0, std::ios_base::end,
                                                  std::ios_base::in);
    if (buffer->pubseekoff(here, std::ios_base::beg, std::ios_base::in)
            == here
        && end > here)
      // One more than the size, so that the read of the last block finds
      // the end at once.
      block = static_cast<std::size_t>(end - here) + 1;
  }
  static const std::size_t largest_block = std::size_t(1) << 24;
  std::size_t size = 0;
  while (true) {
    text.resize(size + block);
    std::streamsize got = buffer->sgetn(&text[size],
                                        static_cast<std::streamsize>(block));
    if (got <= 0)
      break;
    size += static_cast<std::size_t>(got);
    if (size < text.size())
      break;
    if (block < largest_block)
      block *= 2;
  }
  text.resize(size);
  in.setstate(std::ios_base::eofbit);
  return text;
}

}  // namespace io
}  // namespace vela
