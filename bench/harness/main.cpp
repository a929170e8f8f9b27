// The main of every benchmark binary: benchmark's own flags, the console's
// usual output, and after it the tables the binary's file declares.

#include "harness/table.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

/** The console reporter that keeps what each run left, for the tables. */
class table_reporter : public benchmark::ConsoleReporter {
 public:
  explicit table_reporter(std::vector<vela_bench::table> tables)
      : tables_(std::move(tables)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregates (mean, median) and failed runs carry no time per
      // iteration of their own.
      if (run.run_type != Run::RT_Iteration || run.error_occurred
          || run.iterations == 0)
        continue;
      const double n = static_cast<double>(run.iterations);
      const double real = run.real_accumulated_time / n;
      const double cpu = run.cpu_accumulated_time / n;
      auto kept = runs_[run.run_name.function_name].try_emplace(
          run.run_name.args, vela_bench::run_figures{real, cpu, {}});
      vela_bench::run_figures& f = kept.first->second;
      f.real_seconds = std::min(f.real_seconds, real);
      f.cpu_seconds = std::min(f.cpu_seconds, cpu);
      for (const auto& c : run.counters)
        f.counters[c.first] = c.second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const vela_bench::table& t : tables_)
      t.print(GetOutputStream(), runs_);
  }

 private:
  std::vector<vela_bench::table> tables_;
  vela_bench::run_results runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  table_reporter reporter(vela_bench::tables());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
