// Reading a JSON data file of one vector of a million reals into a
// json_data context, beside the floor: RapidJSON's bare SAX parse of the
// same bytes, already in memory, with the same reader options and a handler
// that does nothing. The ratio is the cost of reading the file and building
// the variables; the reader's target is at most 1.5.
//
// The same values as an R dump file, read into a dump context, beside its
// floor: std::strtod over the same bytes in memory, number after number.

#include "harness/table.hpp"
#include "vela/io/dump.hpp"
#include "vela/json/json_data.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int size = 1000000;

/** A file of the same million normal values between open and close text,
    written when first asked for, never inside a timed loop, and removed at
    exit. */
class values_file {
 public:
  values_file(const char* suffix, const char* open, const char* close)
      : path_((std::filesystem::temp_directory_path()
               / ("vela_bench_json_read_" + std::to_string(::getpid())
                  + suffix))
                  .string()) {
    std::ofstream out(path_);
    std::mt19937_64 rng(20240601);
    std::normal_distribution<double> normal;
    out.precision(17);
    out << open;
    for (int i = 0; i < size; ++i)
      out << (i > 0 ? ", " : "") << normal(rng);
    out << close;
  }
  values_file(const values_file&) = delete;
  values_file& operator=(const values_file&) = delete;
  ~values_file() { std::remove(path_.c_str()); }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& data_file() {
  static const values_file file(".json", "{\"y\": [", "]}\n");
  return file.path();
}

const std::string& dump_file() {
  static const values_file file(".R", "y <- c(", ")\n");
  return file.path();
}

std::string contents(const std::string& name) {
  std::ifstream in(name);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

void dump_read(benchmark::State& state) {
  const std::string& path = dump_file();
  for (auto _ : state) {
    std::ifstream in(path);
    vela::io::dump data(in);
    benchmark::DoNotOptimize(data.dims_r("y"));
  }
}
BENCHMARK(dump_read)->Unit(benchmark::kMillisecond);

void strtod_floor(benchmark::State& state) {
  const std::string text = contents(dump_file());
  for (auto _ : state) {
    const char* p = text.c_str() + text.find('(') + 1;
    double sum = 0;
    for (int i = 0; i < size; ++i) {
      char* end = nullptr;
      sum += std::strtod(p, &end);
      p = end + 2;  // past ", "
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(strtod_floor)->Unit(benchmark::kMillisecond);

void json_data_read(benchmark::State& state) {
  const std::string& path = data_file();
  for (auto _ : state) {
    std::ifstream in(path);
    vela::json::json_data data(in);
    benchmark::DoNotOptimize(data.dims_r("y"));
  }
}
BENCHMARK(json_data_read)->Unit(benchmark::kMillisecond);

void rapidjson_sax_floor(benchmark::State& state) {
  constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag
                             | rapidjson::kParseFullPrecisionFlag
                             | rapidjson::kParseNanAndInfFlag;
  const std::string text = contents(data_file());
  for (auto _ : state) {
    rapidjson::StringStream stream(text.c_str());
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    benchmark::DoNotOptimize(reader.Parse<flags>(stream, handler));
  }
}
BENCHMARK(rapidjson_sax_floor)->Unit(benchmark::kMillisecond);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  // Processor time: other processes on the machine stretch the wall-clock
  // time of either side.
  return {table(benchmark::kMillisecond)
              .cpu_time()
              .floor("RapidJSON SAX", "rapidjson_sax_floor")
              .versus("json_data", "json_data_read")
              .floor("strtod", "strtod_floor")
              .versus("dump", "dump_read")};
}
