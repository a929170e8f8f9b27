// Reading a JSON data file of one vector of a million reals into a
// json_data context, beside the floor: RapidJSON's bare SAX parse of the
// same bytes, already in memory, with the same reader options and a handler
// that does nothing. The ratio is the cost of reading the file and building
// the variables; the reader's target is at most 1.5.
//
// The same values as an R dump file, read into a dump context, beside its
// floor: std::strtod over the same bytes in memory, number after number.

#include "vela/io/dump.hpp"
#include "vela/json/json_data.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int size = 1000000;

const std::string& data_file() {
  static const std::string path = [] {
    std::string name = (std::filesystem::temp_directory_path()
                        / ("vela_bench_json_read_"
                           + std::to_string(::getpid()) + ".json"))
                           .string();
    std::ofstream out(name);
    std::mt19937_64 rng(20240601);
    std::normal_distribution<double> normal;
    out.precision(17);
    out << "{\"y\": [";
    for (int i = 0; i < size; ++i)
      out << (i > 0 ? ", " : "") << normal(rng);
    out << "]}\n";
    return name;
  }();
  return path;
}

const std::string& dump_file() {
  static const std::string path = [] {
    std::string name = (std::filesystem::temp_directory_path()
                        / ("vela_bench_json_read_"
                           + std::to_string(::getpid()) + ".R"))
                           .string();
    std::ofstream out(name);
    std::mt19937_64 rng(20240601);
    std::normal_distribution<double> normal;
    out.precision(17);
    out << "y <- c(";
    for (int i = 0; i < size; ++i)
      out << (i > 0 ? ", " : "") << normal(rng);
    out << ")\n";
    return name;
  }();
  return path;
}

std::string contents(const std::string& name) {
  std::ifstream in(name);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

void dump_read(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(dump_file());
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
  for (auto _ : state) {
    std::ifstream in(data_file());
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

// Prints the ratio of the reader's time to the floor's after the table.
// The name of a run is the benchmark's name, also under repetitions.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time, the least over repetitions: other processes on the machine
    // stretch the wall-clock time of either side.
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration)
        continue;
      auto entry = times_.emplace(run.benchmark_name(), run.GetAdjustedCPUTime());
      entry.first->second
          = std::min(entry.first->second, run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    print_ratio("json_data_read", "rapidjson_sax_floor");
    print_ratio("dump_read", "strtod_floor");
  }

 private:
  void print_ratio(const std::string& reader, const std::string& floor) {
    auto r = times_.find(reader);
    auto f = times_.find(floor);
    if (r != times_.end() && f != times_.end())
      std::cout << reader << " / " << floor << " = " << r->second / f->second
                << std::endl;
  }

  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Written before any timing, so no benchmark's first run includes it.
  data_file();
  dump_file();
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::remove(data_file().c_str());
  std::remove(dump_file().c_str());
  return 0;
}
