// The R dump reader on arbitrary bytes: either a context whose every
// variable holds as many values as its dimensions promise, or a
// std::invalid_argument.

#include "vela/io/dump.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(data), size));
  try {
    vela::io::dump context(in, "fuzz.R");
    vela::fuzz::check_context(context);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
