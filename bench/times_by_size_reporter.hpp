#ifndef VELA_BENCH_TIMES_BY_SIZE_REPORTER_HPP
#define VELA_BENCH_TIMES_BY_SIZE_REPORTER_HPP

// The console reporter the benchmarks share: the usual console output, and
// beside it each run's time per iteration kept by benchmark name and D (the
// argument after the first '/'), so that a benchmark can print its table of
// ratios to its floor once every run is in. Only the table's layout differs
// from one benchmark to the next; that is the one thing a subclass writes.
//
// A header, not a .cpp: every bench/*.cpp becomes a binary of its own.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vela_bench {

class times_by_size_reporter : public benchmark::ConsoleReporter {
 public:
  /** The time kept per run. */
  enum class kept_time {
    /** Seconds per iteration, real_accumulated_time / iterations. */
    seconds,
    /** Benchmark's own GetAdjustedRealTime(): per iteration, in the unit the
        benchmark was registered with, as the console prints it. */
    run_unit
  };

  explicit times_by_size_reporter(kept_time kept = kept_time::seconds)
      : kept_(kept) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      const auto slash = name.find('/');
      // Aggregates (mean, median) and runs that did no iteration carry no
      // time per iteration of their own; a name without '/' has no D.
      if (slash == std::string::npos || r.iterations == 0
          || r.run_type != Run::RT_Iteration)
        continue;
      times_[name.substr(0, slash)][std::stoi(name.substr(slash + 1))]
          = kept_ == kept_time::seconds
                ? r.real_accumulated_time / static_cast<double>(r.iterations)
                : r.GetAdjustedRealTime();
    }
  }

  void Finalize() final {
    ConsoleReporter::Finalize();
    print_tables();
  }

 protected:
  /** Printed after the console's own output, once every run is in. */
  virtual void print_tables() = 0;

  /** The kept time per D of the benchmark with this name (without "/D").
      A name that never ran is inserted empty, so a table's lookup of a
      missing row reads as nothing to print rather than failing. */
  std::map<int, double>& times(const std::string& name) {
    return times_[name];
  }

 private:
  kept_time kept_;
  std::map<std::string, std::map<int, double>> times_;
};

}  // namespace vela_bench

#endif
