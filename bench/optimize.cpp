// Cost of the optimize method's services (L-BFGS, the default, and dense
// BFGS) on the pair model, beside the floor: as many gradient evaluations
// (log_prob_grad, the call the minimiser makes) alone, without the line
// search, the updates or the output. The table printed at the end gives,
// per D, the evaluations one run makes, both times and their ratio.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/empty_var_context.hpp"
#include "vela/json/json_data.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/model/new_model.hpp"
#include "vela/services/optimize/bfgs.hpp"
#include "vela/services/optimize/lbfgs.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vela::model::model_base;

/** The pair model on deterministic, varied data of dimension d. */
model_base& pair_model(int d) {
  static std::map<int, model_base*> cache;
  auto it = cache.find(d);
  if (it != cache.end())
    return *it->second;
  std::stringstream json;
  json.precision(17);
  const auto array = [&json, d](auto value) {
    json << "[";
    for (int i = 0; i < d; ++i)
      json << (i ? ", " : "") << value(i);
    json << "]";
  };
  json << "{\"N\": 1, \"D\": " << d << ", \"y\": ";
  array([](int i) { return std::sin(0.7 * i); });
  json << ", \"prior_mean\": ";
  array([](int i) { return 0.1 * std::cos(1.3 * i); });
  json << ", \"prior_std\": ";
  array([](int i) { return 1.0 + 0.5 * ((i * 7) % 5); });
  json << ", \"y_std\": ";
  array([](int i) { return 0.5 + 0.25 * ((i * 3) % 4); });
  json << "}";
  vela::json::json_data data(json);
  model_base* model = &new_model(data, 0u, nullptr);
  cache[d] = model;
  return *model;
}

/** Keeps the last progress row, whose "# evals" field is the run's count
    of gradient evaluations; discards everything else. */
struct evals_logger : vela::callbacks::logger {
  std::size_t evals = 0;
  void info(const std::string& m) override {
    std::stringstream in(m);
    std::string iteration, lp, dx, grad, alpha, alpha0;
    std::size_t n = 0;
    if (m.size() > 9 && m[8] == ' ' && in >> iteration >> lp >> dx >> grad
        && in >> alpha >> alpha0 >> n)
      evals = n;
  }
  void info(const std::stringstream& m) override { info(m.str()); }
};

enum algorithm : int { lbfgs = 0, bfgs = 1 };

/** One run of the service with the command line's defaults; refresh is
    large so that only the last iteration's row is logged. */
std::size_t optimize(model_base& model, int algo) {
  vela::io::empty_var_context init;
  vela::callbacks::interrupt interrupt;
  vela::callbacks::writer init_writer, parameter_writer;
  evals_logger logger;
  const int refresh = 1000000;
  if (algo == lbfgs)
    vela::services::optimize::lbfgs<model_base, false>(
        model, init, 1234u, 1u, 2.0, 5, 0.001, 1e-12, 1e4, 1e-8, 1e7, 1e-8,
        2000, false, refresh, interrupt, logger, init_writer,
        parameter_writer);
  else
    vela::services::optimize::bfgs<model_base, false>(
        model, init, 1234u, 1u, 2.0, 0.001, 1e-12, 1e4, 1e-8, 1e7, 1e-8, 2000,
        false, refresh, interrupt, logger, init_writer, parameter_writer);
  return logger.evals;
}

std::map<int, std::map<int, std::size_t>>& eval_counts() {
  static std::map<int, std::map<int, std::size_t>> counts;
  return counts;
}

void BM_optimize(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const int algo = static_cast<int>(state.range(1));
  model_base& model = pair_model(d);
  std::size_t evals = 0;
  for (auto _ : state)
    evals = optimize(model, algo);
  eval_counts()[algo][d] = evals;
  state.counters["grad_evals"] = static_cast<double>(evals);
}

/** The floor: the run's number of evaluations of log_prob_grad, at one
    point, with nothing else. */
void BM_gradients_alone(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const int algo = static_cast<int>(state.range(1));
  model_base& model = pair_model(d);
  if (!eval_counts()[algo].count(d))
    eval_counts()[algo][d] = optimize(model, algo);
  const std::size_t evals = eval_counts()[algo][d];
  std::vector<double> x(static_cast<std::size_t>(d));
  for (int i = 0; i < d; ++i)
    x[static_cast<std::size_t>(i)] = 0.3 * std::sin(2.1 * i + 0.4);
  std::vector<int> params_i;
  std::vector<double> grad;
  for (auto _ : state) {
    for (std::size_t k = 0; k < evals; ++k) {
      double lp
          = vela::model::log_prob_grad<true, false>(model, x, params_i, grad);
      benchmark::DoNotOptimize(lp);
      benchmark::DoNotOptimize(grad.data());
    }
  }
  state.counters["grad_evals"] = static_cast<double>(evals);
}

void dims(benchmark::internal::Benchmark* b) {
  for (int algo : {lbfgs, bfgs})
    for (int d : {10, 100, 1000})
      b->Args({d, algo});
}

BENCHMARK(BM_optimize)->Apply(dims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gradients_alone)->Apply(dims)->Unit(benchmark::kMillisecond);

/** Console output as usual, plus the table of ratios to the floor. */
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations == 0 || r.run_type != Run::RT_Iteration)
        continue;
      // Names are "BM_x/D/algorithm".
      const std::string name = r.benchmark_name();
      const auto first = name.find('/');
      const auto second = name.find('/', first + 1);
      if (first == std::string::npos || second == std::string::npos)
        continue;
      const int d = std::stoi(name.substr(first + 1, second - first - 1));
      const int algo = std::stoi(name.substr(second + 1));
      times_[name.substr(0, first)][algo][d]
          = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-8s %6s %10s %16s %18s %8s\n", "service", "D",
                "grad evals", "optimize (ms)", "gradients (ms)", "ratio");
    for (int algo : {lbfgs, bfgs}) {
      for (const auto& entry : times_["BM_optimize"][algo]) {
        const int d = entry.first;
        const auto& floor = times_["BM_gradients_alone"][algo];
        if (!floor.count(d))
          continue;
        std::printf("%-8s %6d %10zu %16.3f %18.3f %8.2f\n",
                    algo == lbfgs ? "lbfgs" : "bfgs", d,
                    eval_counts()[algo][d], entry.second * 1e3,
                    floor.at(d) * 1e3, entry.second / floor.at(d));
      }
    }
  }

 private:
  std::map<std::string, std::map<int, std::map<int, double>>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
