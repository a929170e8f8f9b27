#ifndef VELA_BENCH_HARNESS_TABLE_HPP
#define VELA_BENCH_HARNESS_TABLE_HPP

// The tables a benchmark binary prints after the console's usual output,
// once every run is in: each benchmark's times beside its floor's (the
// hand-coded or library-bare version of the same work) and their ratio.
//
// A benchmark file declares its tables in tables(); the one main all the
// binaries share runs the benchmarks and prints them. A table has one line
// per size, the arguments after a benchmark's name ("D" in the header;
// left out when no benchmark takes any), and a column for each number read
// at that size: a benchmark's time per iteration in the table's unit, a
// floor and the ratio of later times to it, a counter a benchmark set, or
// any number made from those. What a size lacks (a benchmark that did not
// run there, as under --benchmark_filter) reads as NaN and prints as "-";
// a size where every column lacks its number is not printed, nor a table
// with no such size at all.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vela_bench {

/** What the runs of one benchmark at one size left. Under repetitions
    each time is the least of them: other processes on a shared machine
    only ever stretch a time. */
struct run_figures {
  /** Wall-clock seconds per iteration. */
  double real_seconds = 0;
  /** Processor seconds per iteration. */
  double cpu_seconds = 0;
  /** The counters as the console prints them, from the last repetition. */
  std::map<std::string, double> counters;
};

/** Every run of a binary, by benchmark name and then by size. */
using run_results = std::map<std::string, std::map<std::string, run_figures>>;

/** The runs at the size of one line of a table, read in its unit. */
class table_row {
 public:
  table_row(const run_results& runs, const std::string& size,
            double per_second, bool cpu_time);

  /** The benchmark's time per iteration at this size, in the table's
      unit; NaN if it did not run at this size. */
  double time(const std::string& benchmark) const;

  /** The counter the benchmark set at this size; NaN if there is none. */
  double counter(const std::string& benchmark, const std::string& name) const;

 private:
  const run_figures* find(const std::string& benchmark) const;

  const run_results& runs_;
  const std::string& size_;
  double per_second_;
  bool cpu_time_;
};

/** One table, declared column by column, left to right. */
class table {
 public:
  /** A number read at one size. */
  using value = std::function<double(const table_row&)>;

  /** Times are printed in unit, and their headers say it. */
  explicit table(benchmark::TimeUnit unit = benchmark::kMicrosecond);

  /** A line printed above the header. */
  table& title(std::string text);
  /** Times are processor time instead of wall-clock time. */
  table& cpu_time();

  /** The benchmark's time. */
  table& time(std::string header, std::string benchmark);
  /** The benchmark's time, the floor of the versus() columns after it. */
  table& floor(std::string header, std::string benchmark);
  /** A floor made from other numbers, for example the sum of two times. */
  table& floor(std::string header, value floor_time);
  /** The benchmark's time and beside it that time over the floor's. */
  table& versus(std::string header, std::string benchmark);
  /** The time of one benchmark over another's, without the times. */
  table& ratio(std::string header, std::string numerator,
               std::string denominator);
  /** A counter the benchmark set, with the given decimals. */
  table& counter(std::string header, std::string benchmark, std::string name,
                 int decimals);
  /** Any number made from the runs at the size, with the given decimals. */
  table& column(std::string header, value number, int decimals);

  /** Prints the table, after a blank line; nothing if no size has a
      number in any column. */
  void print(std::ostream& out, const run_results& runs) const;

 private:
  struct column_spec {
    std::string header;
    value number;
    int decimals;
  };

  table& add(std::string header, value number, int decimals);

  benchmark::TimeUnit unit_;
  std::string title_;
  bool cpu_time_ = false;
  std::vector<column_spec> columns_;
  value floor_;
};

/** The tables of a benchmark binary: each benchmark's file defines it. */
std::vector<table> tables();

}  // namespace vela_bench

#endif
