// Cost of the optimize method's services (L-BFGS, the default, and dense
// BFGS) on the pair model, beside the floor: as many gradient evaluations
// (log_prob_grad, the call the minimiser makes) alone, without the line
// search, the updates or the output. The table printed at the end gives,
// per D, the evaluations one run makes, both times and their ratio.

#include "harness/table.hpp"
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

template <int algo>
void BM_optimize(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  model_base& model = pair_model(d);
  std::size_t evals = 0;
  for (auto _ : state)
    evals = optimize(model, algo);
  eval_counts()[algo][d] = evals;
  state.counters["grad_evals"] = static_cast<double>(evals);
}

/** The floor: the run's number of evaluations of log_prob_grad, at one
    point, with nothing else. */
template <int algo>
void BM_gradients_alone(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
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

#define VELA_OPTIMIZE_SIZES \
  ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)
BENCHMARK_TEMPLATE(BM_optimize, lbfgs) VELA_OPTIMIZE_SIZES;
BENCHMARK_TEMPLATE(BM_gradients_alone, lbfgs) VELA_OPTIMIZE_SIZES;
BENCHMARK_TEMPLATE(BM_optimize, bfgs) VELA_OPTIMIZE_SIZES;
BENCHMARK_TEMPLATE(BM_gradients_alone, bfgs) VELA_OPTIMIZE_SIZES;

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  std::vector<table> per_service;
  for (const std::string service : {"lbfgs", "bfgs"}) {
    const std::string run = "BM_optimize<" + service + ">";
    per_service.push_back(
        table(benchmark::kMillisecond)
            .title(service)
            .counter("grad evals", run, "grad_evals", 0)
            .floor("gradients", "BM_gradients_alone<" + service + ">")
            .versus("optimize", run));
  }
  return per_service;
}
