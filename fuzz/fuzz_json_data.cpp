// The JSON data reader on arbitrary bytes: either a context whose every
// variable holds as many values as its dimensions promise, or a json_error.

#include "vela/json/json_data.hpp"
#include "vela/json/json_error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(data), size));
  try {
    vela::json::json_data context(in);
    vela::fuzz::check_context(context);
  } catch (const vela::json::json_error&) {
  }
  return 0;
}
