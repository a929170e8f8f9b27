// The argument parser on arbitrary command lines: the input is split into
// tokens at newlines and NUL bytes (so a seed file holds one token a line),
// parsed over the driver's top-level arguments, and the parsed tree is
// printed. Parsing reports bad input through its status; any exception
// escaping it is a fault that libFuzzer stops on.

#include "vela/callbacks/writer.hpp"
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/argument_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Discards every line; the parser's output is not what is tested.
struct null_writer : vela::callbacks::writer {
  using vela::callbacks::writer::operator();
  void operator()(const std::string&) override {}
  void operator()() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // Command lines longer than any shell passes are not worth the time.
  if (size > 4096)
    return 0;
  std::vector<std::string> tokens(size > 0 ? 1 : 0);
  for (std::size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n' || c == '\0')
      tokens.emplace_back();
    else
      tokens.back().push_back(c);
  }
  // The parser puts its method argument in front of the list it is given;
  // the list's owner frees them all, as the driver does.
  velacli::top_level_arguments top;
  velacli::argument_parser parser(top.list());
  std::vector<const char*> argv{"pair_demo"};
  for (const std::string& t : tokens)
    argv.push_back(t.c_str());
  null_writer out;
  null_writer err;
  int status = parser.parse_args(static_cast<int>(argv.size()), argv.data(),
                                 out, err);
  if (status == 0)
    parser.print(out, "");
  return 0;
}
