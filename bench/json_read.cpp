// Reading a JSON data file of one vector of a million reals into a
// json_data context, beside the floor: RapidJSON's bare SAX parse of the
// same bytes, already in memory, with the same reader options and a handler
// that does nothing. The ratio is the cost of reading the file and building
// the variables; the reader's target is at most 1.5.

#include "vela/json/json_data.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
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
  std::ifstream in(data_file());
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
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
    auto reader = times_.find("json_data_read");
    auto floor = times_.find("rapidjson_sax_floor");
    if (reader != times_.end() && floor != times_.end())
      std::cout << "json_data_read / rapidjson_sax_floor = "
                << reader->second / floor->second << std::endl;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Written before any timing, so no benchmark's first run includes it.
  data_file();
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::remove(data_file().c_str());
  return 0;
}
