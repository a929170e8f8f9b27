// Cost of one NUTS transition with the diagonal metric after adaptation,
// beside its floor: the model gradients it is made of, timed alone. The
// table printed at the end gives, from a loop that alternates the two (so
// that both see the same machine load), the time per leapfrog step over
// the time of one vela::model::gradient call at the same D, and the whole
// transition over its n_leapfrog gradients (one per step: a chained
// transition starts at the draw the previous one returned, whose gradient
// it already has); a ratio near 1 says the sampler's own work is small
// beside its gradients.

#include "harness/table.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/lib/vela_math/rev/init_threadpool_tbb.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/model/gradient.hpp"
#include "vela/model/new_model.hpp"
#include "tests/model/test_pair_model_context.hpp"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <boost/random/mixmax.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using model_t = vela::model::model_base;
using rng_t = boost::random::mixmax;
using sampler_t = vela::mcmc::adapt_diag_e_nuts<model_t, rng_t>;

/** The pair model over D coordinates with varied scales, its sampler after
    a warm-up of 300 iterations with the driver's default settings, and the
    chain's current draw. Built once per D and never freed, as in the
    program. */
struct fixture {
  model_t* model;
  rng_t rng{0, 1, 20261227, 1};
  std::unique_ptr<sampler_t> sampler;
  std::unique_ptr<vela::mcmc::sample> current;
};

fixture& get(int d) {
  static std::map<int, fixture*> cache;
  auto it = cache.find(d);
  if (it != cache.end()) return *it->second;
  vela::math::init_threadpool_tbb();
  std::vector<double> y, mu, s1, s2;
  for (int i = 0; i < d; ++i) {
    y.push_back(std::sin(0.7 * i));
    mu.push_back(0.1 * std::cos(1.3 * i));
    s1.push_back(1.0 + 0.5 * ((i * 7) % 5));
    s2.push_back(0.5 + 0.25 * ((i * 3) % 4));
  }
  pair_model_test::test_context data;
  data.integer("N", 1).integer("D", d);
  data.vec("y", y).vec("prior_mean", mu).vec("prior_std", s1).vec("y_std", s2);
  fixture* f = new fixture;
  f->model = &new_model(data, 0u, nullptr);
  f->sampler = std::make_unique<sampler_t>(*f->model, f->rng);
  sampler_t& s = *f->sampler;
  vela::callbacks::logger logger;
  s.get_step_adaptation().set_mu(std::log(10 * 1.0));
  s.get_step_adaptation().set_delta(0.8);
  s.get_metric_adaptation().set_window_params(300, 75, 50, 25, logger);
  s.z().q.setZero();
  s.engage_adaptation();
  s.init_stepsize(logger);
  f->current
      = std::make_unique<vela::mcmc::sample>(Eigen::VectorXd::Zero(d), 0, 0);
  for (int i = 0; i < 300; ++i) *f->current = s.transition(*f->current, logger);
  s.disengage_adaptation();
  cache[d] = f;
  return *f;
}

void BM_nuts_transition(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  vela::callbacks::logger logger;
  double leapfrogs = 0;
  for (auto _ : state) {
    *f.current = f.sampler->transition(*f.current, logger);
    leapfrogs += f.sampler->n_leapfrog();
  }
  state.counters["leapfrog"]
      = benchmark::Counter(leapfrogs / static_cast<double>(state.iterations()));
}

void BM_gradient(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  const Eigen::VectorXd x = f.current->cont_params();
  Eigen::VectorXd grad(x.size());
  vela::callbacks::logger logger;
  for (auto _ : state) {
    double lp = 0;
    vela::model::gradient(*f.model, x, lp, grad, logger);
    benchmark::DoNotOptimize(lp);
    benchmark::DoNotOptimize(grad.data());
  }
}

// The two side by side in one loop, so that both see the same machine
// load: each iteration times one transition, then as many gradient calls
// (at the new draw) as the transition made (n_leapfrog).
void BM_interleaved(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  vela::callbacks::logger logger;
  Eigen::VectorXd grad(f.current->size());
  double t_nuts = 0, t_grad = 0, leapfrogs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    *f.current = f.sampler->transition(*f.current, logger);
    const auto t1 = std::chrono::steady_clock::now();
    const int n = f.sampler->n_leapfrog();
    for (int i = 0; i < n; ++i) {
      double lp = 0;
      vela::model::gradient(*f.model, f.current->cont_params(), lp, grad,
                            logger);
      benchmark::DoNotOptimize(lp);
      benchmark::DoNotOptimize(grad.data());
    }
    const auto t2 = std::chrono::steady_clock::now();
    t_nuts += std::chrono::duration<double>(t1 - t0).count();
    t_grad += std::chrono::duration<double>(t2 - t1).count();
    leapfrogs += n;
  }
  const double gradients = leapfrogs;
  state.counters["leapfrog"]
      = leapfrogs / static_cast<double>(state.iterations());
  state.counters["step_us"] = 1e6 * t_nuts / leapfrogs;
  state.counters["gradient_us"] = 1e6 * t_grad / gradients;
  state.counters["step_over_gradient"]
      = (t_nuts / leapfrogs) / (t_grad / gradients);
  state.counters["transition_over_gradients"] = t_nuts / t_grad;
}

BENCHMARK(BM_nuts_transition)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gradient)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_interleaved)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  const std::string interleaved = "BM_interleaved";
  return {table()
              .counter("leapfrog", interleaved, "leapfrog", 2)
              .counter("step (us)", interleaved, "step_us", 3)
              .counter("gradient (us)", interleaved, "gradient_us", 3)
              .counter("step / gradient", interleaved, "step_over_gradient", 3)
              .counter("transition / gradients", interleaved,
                       "transition_over_gradients", 3)};
}
