// Cost of one CSV values line of D numbers written by the draw writer
// (unique_stream_writer over a file stream, flushed per line), beside its
// floor: the same numbers formatted with std::to_chars into a plain buffer
// and handed to the C library's stdio with one fwrite and fflush per line.
// The number formatting through operator<< that the writer replaced is
// timed too. All three write to /dev/null, so the kernel's part is one
// write call per line for each. The table at the end gives each time over
// the floor's; the writer's own formatting of the common magnitudes is
// faster than std::to_chars at a given precision, so its ratio is below 1.
//
// The last column is what a line costs the calling thread when the writer
// formats and writes in the background (the draws files): the copy into
// the queue and the wake-up of the writing thread. Each line there follows
// 10 us + D * 0.1 us of other work, as a sampler's gradients would, so that
// the writing thread keeps up; only the writer's call is timed.

#include "times_by_size_reporter.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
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

void BM_floor(benchmark::State& state) {
  const std::vector<double> v = row(static_cast<int>(state.range(0)));
  std::FILE* out = std::fopen("/dev/null", "w");
  std::vector<char> buffer(v.size() * 32 + 1);
  for (auto _ : state) {
    char* p = buffer.data();
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0)
        *p++ = ',';
      p = std::to_chars(p, buffer.data() + buffer.size(), v[i],
                        std::chars_format::general, 6)
              .ptr;
    }
    *p++ = '\n';
    std::fwrite(buffer.data(), 1, static_cast<std::size_t>(p - buffer.data()),
                out);
    std::fflush(out);
  }
  std::fclose(out);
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

// Busy work standing for the sampler's iteration between two lines.
void spin_for(std::chrono::nanoseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
  }
}

void BM_background_caller(benchmark::State& state) {
  const std::vector<double> v = row(static_cast<int>(state.range(0)));
  vela::callbacks::unique_stream_writer<std::ofstream> writer(
      std::make_unique<std::ofstream>("/dev/null"), "# ",
      vela::callbacks::value_lines::in_background);
  writer(v);  // starts the thread
  const auto pause = std::chrono::nanoseconds(10000 + 100 * state.range(0));
  for (auto _ : state) {
    spin_for(pause);
    const auto start = std::chrono::steady_clock::now();
    writer(v);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  writer.drain();
}

BENCHMARK(BM_floor)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_writer)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_streamed)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_background_caller)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime();

/** Console output as usual, plus the table of ratios to the floor. */
class ratio_reporter : public vela_bench::times_by_size_reporter {
  void print_tables() override {
    std::printf("\n%8s %14s %14s %8s %14s %8s %14s %8s\n", "D",
                "floor (us)", "writer (us)", "ratio", "operator<<", "ratio",
                "caller (us)", "ratio");
    for (const auto& entry : times("BM_floor")) {
      const int d = entry.first;
      const double base = entry.second * 1e6;
      std::printf("%8d %14.3f", d, base);
      for (const char* name :
           {"BM_writer", "BM_streamed", "BM_background_caller"}) {
        const auto& t = times(name);
        if (t.count(d))
          std::printf(" %14.3f %8.2f", t.at(d) * 1e6, t.at(d) * 1e6 / base);
        else
          std::printf(" %14s %8s", "-", "-");
      }
      std::printf("\n");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
