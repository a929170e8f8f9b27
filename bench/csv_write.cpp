// Cost of one CSV values line of D numbers written by the draw writer
// (unique_stream_writer over a file stream: the line formatted into the
// writer's buffer, handed to the stream in one write and flushed), beside
// its floor: the same bytes, formatted once beforehand, written to the
// same kind of stream with one write and one flush per line. The ratio is
// what formatting the numbers adds to the writing itself. The number
// formatting through operator<< that the writer's own formatting replaced
// is timed too. All of them write to /dev/null, so the kernel's part is one
// write call per line for each; on a file it adds the copy into the page
// cache, the same for all of them.

#include "harness/table.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

/** Draw-like values: varied magnitudes and signs, six digits at default
    precision as in the program's default output. */
std::vector<double> row(int d) {
  std::vector<double> v(static_cast<std::size_t>(d));
  for (int i = 0; i < d; ++i)
    v[i] = std::sin(0.37 * i + 0.1) * std::pow(10.0, (i % 7) - 3);
  return v;
}

/** The bytes the writer writes for the row. */
std::string line_of(const std::vector<double>& v) {
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* text = stream.get();
  vela::callbacks::unique_stream_writer<std::ostringstream> writer(
      std::move(stream));
  writer(v);
  return text->str();
}

void BM_floor(benchmark::State& state) {
  const std::string line = line_of(row(static_cast<int>(state.range(0))));
  std::ofstream out("/dev/null");
  for (auto _ : state) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
  }
}

void BM_writer(benchmark::State& state) {
  const std::vector<double> v = row(static_cast<int>(state.range(0)));
  vela::callbacks::unique_stream_writer<std::ofstream> writer(
      std::make_unique<std::ofstream>("/dev/null"), "# ");
  for (auto _ : state)
    writer(v);
}

void BM_streamed(benchmark::State& state) {
  const std::vector<double> v = row(static_cast<int>(state.range(0)));
  std::ofstream out("/dev/null");
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
      out << v[i] << ",";
    out << v.back() << std::endl;
  }
}

BENCHMARK(BM_floor)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_writer)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_streamed)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  return {table()
              .floor("floor", "BM_floor")
              .versus("writer", "BM_writer")
              .versus("operator<<", "BM_streamed")};
}
