// The draws CSV reader on arbitrary bytes, its four steps in the order of
// the fitted-parameter loader: either a record whose draws matrix has the
// header's width, or a std::invalid_argument.

#include "vela/io/vela_csv_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using vela::io::vela_csv_reader;
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(data), size));
  vela::io::vela_csv csv;
  try {
    vela_csv_reader::read_metadata(in, csv.metadata);
    if (!vela_csv_reader::read_column_names(in, csv.header))
      return 0;
    vela_csv_reader::read_adaptation(in, csv.adaptation);
    vela::io::vela_csv_source source;
    source.file = "fuzz.csv";
    source.first_line = 1;
    source.columns = csv.header.size();
    vela_csv_reader::read_draws(in, csv.samples, csv.timing, source);
    if (csv.samples.size() > 0
        && static_cast<std::size_t>(csv.samples.cols()) != csv.header.size())
      std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
