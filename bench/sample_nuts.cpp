// A whole default sampling run (adaptive NUTS over a diagonal metric, 1000
// warm-up and 1000 kept iterations, one chain) on the pair model at
// D = 10, 100 and 1000, beside its floor: the same number of leapfrog
// steps taken by hand, with the analytic gradient and no sampler around
// them. The table at the end gives the run's time over the floor's, the
// leapfrog steps per run, and the smallest effective sample size over the
// coordinates (Geyer's initial monotone sequence, from the test support),
// so that cost per effective draw can be read off.

#include "harness/table.hpp"
#include "../tests/support/posterior_stats.hpp"
#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/json/json_data.hpp"
#include "vela/lib/vela_math/rev/init_threadpool_tbb.hpp"
#include "vela/model/new_model.hpp"
#include "vela/services/sample/hmc_services.hpp"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

/** The pair model's data for D coordinates, deterministic and varied. */
struct pair_problem {
  int d;
  std::vector<double> y, mu, s1, s2;

  explicit pair_problem(int dim) : d(dim) {
    for (int i = 0; i < d; ++i) {
      y.push_back(std::sin(0.7 * i));
      mu.push_back(0.1 * std::cos(1.3 * i));
      s1.push_back(1.0 + 0.5 * ((i * 7) % 5));
      s2.push_back(0.5 + 0.25 * ((i * 3) % 4));
    }
  }

  std::string json() const {
    std::stringstream out;
    out.precision(17);
    auto vec = [&](const char* name, const std::vector<double>& v) {
      out << ", \"" << name << "\": [";
      for (std::size_t i = 0; i < v.size(); ++i)
        out << (i ? ", " : "") << v[i];
      out << "]";
    };
    out << "{\"N\": 1, \"D\": " << d;
    vec("y", y);
    vec("prior_mean", mu);
    vec("prior_std", s1);
    vec("y_std", s2);
    out << "}";
    return out.str();
  }
};

/** Keeps the draw rows in memory: the cost of the CSV text is not the
    sampler's. */
struct keeping_writer : vela::callbacks::writer {
  std::vector<std::vector<double>> rows;
  void operator()(const std::vector<double>& values) override {
    rows.push_back(values);
  }
};

struct fixture {
  pair_problem problem;
  vela::model::model_base* model;
};

fixture& get(int d) {
  static std::map<int, fixture*> cache;
  auto it = cache.find(d);
  if (it != cache.end())
    return *it->second;
  vela::math::init_threadpool_tbb();
  pair_problem problem(d);
  std::stringstream text(problem.json());
  vela::json::json_data data(text);
  vela::model::model_base& model = new_model(data, 0u, nullptr);
  fixture* f = new fixture{std::move(problem), &model};
  cache[d] = f;
  return *f;
}

struct run_figures {
  double leapfrogs = 0;
  double min_ess = 0;
};
std::map<int, run_figures> figures;

// Columns of a NUTS row: lp__, accept_stat__, stepsize__, treedepth__,
// n_leapfrog__, divergent__, energy__, then theta.
constexpr std::size_t leapfrog_col = 4, theta_col = 7;

void BM_sample_defaults(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  fixture& f = get(d);
  vela::callbacks::logger logger;
  vela::callbacks::interrupt interrupt;
  std::stringstream no_inits("{}");
  std::vector<std::shared_ptr<vela::io::var_context>> inits{
      std::make_shared<vela::json::json_data>(no_inits)};
  run_figures last;
  for (auto _ : state) {
    std::vector<vela::callbacks::writer> init_writers(1), diag(1);
    std::vector<keeping_writer> draws(1);
    std::vector<vela::callbacks::structured_writer> metric(1);
    // save_warmup keeps the warm-up rows too, so that every leapfrog step
    // of the run is counted; it does not change the draws.
    vela::services::sample::hmc_nuts_diag_e_adapt(
        *f.model, 1, inits, 1234u, 1u, 2.0, 1000, 1000, 1, true, 0, 1.0, 0.0,
        10, 0.8, 0.05, 0.75, 10.0, 75u, 50u, 25u, interrupt, logger,
        init_writers, draws, diag, metric);
    state.PauseTiming();
    const auto& rows = draws[0].rows;
    last.leapfrogs = 0;
    for (const auto& row : rows)
      last.leapfrogs += row[leapfrog_col];
    last.min_ess = 1e300;
    for (int k = 0; k < d; ++k) {
      std::vector<double> x;
      for (std::size_t r = rows.size() - 1000; r < rows.size(); ++r)
        x.push_back(rows[r][theta_col + k]);
      last.min_ess = std::min(last.min_ess, vela_test::ess_geyer(x));
    }
    state.ResumeTiming();
  }
  figures[d] = last;
  state.counters["leapfrogs"] = last.leapfrogs;
  state.counters["min_ess"] = last.min_ess;
}

/** The floor: as many leapfrog steps as the run took, by hand, with the
    inverse metric diag(s) the posterior variance and the analytic
    gradient d lp / d theta = -(theta - mu) / s1^2 + (y - theta) / s2^2. */
void BM_leapfrog_floor(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  fixture& f = get(d);
  const pair_problem& p = f.problem;
  Eigen::VectorXd q = Eigen::VectorXd::Zero(d), mom = Eigen::VectorXd::Ones(d),
                  g(d), minv(d);
  for (int i = 0; i < d; ++i)
    minv(i) = 1.0 / (1.0 / (p.s1[i] * p.s1[i]) + 1.0 / (p.s2[i] * p.s2[i]));
  auto grad = [&](const Eigen::VectorXd& x) {
    for (int i = 0; i < d; ++i)
      g(i) = -(x(i) - p.mu[i]) / (p.s1[i] * p.s1[i])
             + (p.y[i] - x(i)) / (p.s2[i] * p.s2[i]);
  };
  const long steps = static_cast<long>(figures.count(d) ? figures[d].leapfrogs
                                                        : 10000.0);
  const double eps = 0.5;
  for (auto _ : state) {
    grad(q);
    for (long s = 0; s < steps; ++s) {
      mom += 0.5 * eps * g;
      q += eps * minv.cwiseProduct(mom);
      grad(q);
      mom += 0.5 * eps * g;
    }
    benchmark::DoNotOptimize(q.data());
  }
  state.counters["leapfrogs"] = static_cast<double>(steps);
}

BENCHMARK(BM_sample_defaults)
    ->Arg(10)->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_leapfrog_floor)
    ->Arg(10)->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  return {table(benchmark::kMillisecond)
              .floor("floor", "BM_leapfrog_floor")
              .versus("run", "BM_sample_defaults")
              .counter("leapfrogs", "BM_sample_defaults", "leapfrogs", 0)
              .counter("min ESS", "BM_sample_defaults", "min_ess", 0)
              .column("ms per 100 ESS",
                      [](const table_row& r) {
                        return 100 * r.time("BM_sample_defaults")
                               / r.counter("BM_sample_defaults", "min_ess");
                      },
                      2)};
}
