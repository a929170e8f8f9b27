// Cost of the model's log density with gradient through the autodiff tape
// (log_prob_grad at the top level, gradient in a nested scope), beside a
// hand-coded analytic gradient of the same density: the floor. The table
// printed at the end gives each time over the floor's at the same D, and
// the cost of the density alone on doubles; a second table gives the nested
// gradient over the top-level one, and a third the model's construction.
// Beside the analytic floor, which divides by the scales, stands the
// physical limit: the same closed form with the reciprocal variances
// computed beforehand, one pass of multiplications, as the model prepares
// them when it is built; the table's last column is log_prob_grad over it.
//
// Building the model is timed too, beside its own floor: reading the four
// data vectors from the same context and squaring the two scale vectors,
// the least any construction must do. The model keeps its covariances as
// diagonals, so both are linear in D (the pivot order of the
// factorisation adds O(D log D)).

#include "harness/table.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/gradient.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/model/new_model.hpp"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

/** The pair model's data for D coordinates, deterministic and varied. */
struct pair_problem {
  int d;
  std::vector<double> y, mu, s1, s2, theta;
  // 1 / s1^2 and 1 / s2^2.
  std::vector<double> w1, w2;

  explicit pair_problem(int dim) : d(dim) {
    for (int i = 0; i < d; ++i) {
      y.push_back(std::sin(0.7 * i));
      mu.push_back(0.1 * std::cos(1.3 * i));
      s1.push_back(1.0 + 0.5 * ((i * 7) % 5));
      s2.push_back(0.5 + 0.25 * ((i * 3) % 4));
      theta.push_back(0.3 * std::sin(2.1 * i + 0.4));
      w1.push_back(1.0 / (s1.back() * s1.back()));
      w2.push_back(1.0 / (s2.back() * s2.back()));
    }
  }
};

/** Data context of the model: integers N and D, four real vectors. */
class data_context : public vela::io::var_context {
 public:
  explicit data_context(const pair_problem& p) {
    ints_ = {{"N", 1}, {"D", p.d}};
    reals_ = {{"y", p.y}, {"prior_mean", p.mu}, {"prior_std", p.s1},
              {"y_std", p.s2}};
    d_ = static_cast<std::size_t>(p.d);
  }
  bool contains_r(const std::string& n) const override {
    return reals_.count(n) || ints_.count(n);
  }
  std::vector<double> vals_r(const std::string& n) const override {
    if (reals_.count(n))
      return reals_.at(n);
    if (ints_.count(n))
      return {static_cast<double>(ints_.at(n))};
    return {};
  }
  std::vector<std::complex<double>> vals_c(const std::string&) const override {
    return {};
  }
  std::vector<std::size_t> dims_r(const std::string& n) const override {
    if (reals_.count(n))
      return {d_};
    return {};
  }
  bool contains_i(const std::string& n) const override {
    return ints_.count(n) > 0;
  }
  std::vector<int> vals_i(const std::string& n) const override {
    if (ints_.count(n))
      return {ints_.at(n)};
    return {};
  }
  std::vector<std::size_t> dims_i(const std::string&) const override {
    return {};
  }
  void names_r(std::vector<std::string>& names) const override {
    names.clear();
    for (const auto& r : reals_)
      names.push_back(r.first);
  }
  void names_i(std::vector<std::string>& names) const override {
    names.clear();
    for (const auto& i : ints_)
      names.push_back(i.first);
  }
  void validate_dims(const std::string& stage, const std::string& name,
                     const std::string& base_type,
                     const std::vector<std::size_t>& dims) const override {
    vela::io::validate_dims(*this, stage, name, base_type, dims);
  }

 private:
  std::map<std::string, std::vector<double>> reals_;
  std::map<std::string, int> ints_;
  std::size_t d_ = 0;
};

/** One problem and one model per D, built once (the model is never freed,
    as in the program). */
struct fixture {
  pair_problem problem;
  vela::model::model_base* model;
};

fixture& get(int d) {
  static std::map<int, fixture*> cache;
  auto it = cache.find(d);
  if (it != cache.end())
    return *it->second;
  pair_problem problem(d);
  data_context data(problem);
  vela::model::model_base& model = new_model(data, 0u, nullptr);
  fixture* f = new fixture{std::move(problem), &model};
  cache[d] = f;
  return *f;
}

/** The floor: the same density up to a constant and its gradient, by hand.
    lp = -0.5 sum((theta - mu) / s1)^2 - 0.5 sum((y - theta) / s2)^2,
    d lp / d theta = -(theta - mu) / s1^2 + (y - theta) / s2^2. */
double analytic_lp_grad(const pair_problem& p, const std::vector<double>& th,
                        std::vector<double>& grad) {
  double lp = 0;
  grad.resize(th.size());
  for (int i = 0; i < p.d; ++i) {
    const double a = (th[i] - p.mu[i]) / p.s1[i];
    const double b = (p.y[i] - th[i]) / p.s2[i];
    lp -= 0.5 * (a * a + b * b);
    grad[i] = -a / p.s1[i] + b / p.s2[i];
  }
  return lp;
}

void BM_analytic(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  std::vector<double> grad;
  for (auto _ : state) {
    double lp = analytic_lp_grad(f.problem, f.problem.theta, grad);
    benchmark::DoNotOptimize(lp);
    benchmark::DoNotOptimize(grad.data());
  }
}

/** The physical limit: the same closed form with the reciprocal variances
    prepared, lp = -0.5 sum(r1^2 w1 + r2^2 w2), grad = r2 w2 - r1 w1, with
    r1 = theta - mu, r2 = y - theta. */
double reciprocal_lp_grad(const pair_problem& p, const std::vector<double>& th,
                          std::vector<double>& grad) {
  double lp = 0;
  grad.resize(th.size());
  for (int i = 0; i < p.d; ++i) {
    const double h1 = (th[i] - p.mu[i]) * p.w1[i];
    const double h2 = (p.y[i] - th[i]) * p.w2[i];
    lp -= 0.5 * ((th[i] - p.mu[i]) * h1 + (p.y[i] - th[i]) * h2);
    grad[i] = h2 - h1;
  }
  return lp;
}

void BM_reciprocal_floor(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  std::vector<double> grad;
  for (auto _ : state) {
    double lp = reciprocal_lp_grad(f.problem, f.problem.theta, grad);
    benchmark::DoNotOptimize(lp);
    benchmark::DoNotOptimize(grad.data());
  }
}

void BM_log_prob_grad(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  std::vector<double> grad;
  std::vector<int> params_i;
  for (auto _ : state) {
    double lp = vela::model::log_prob_grad<true, true>(
        *f.model, f.problem.theta, params_i, grad);
    benchmark::DoNotOptimize(lp);
    benchmark::DoNotOptimize(grad.data());
  }
}

void BM_gradient(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(
      f.problem.theta.data(), f.problem.d);
  Eigen::VectorXd grad;
  vela::callbacks::logger logger;
  for (auto _ : state) {
    double lp = 0;
    vela::model::gradient(*f.model, x, lp, grad, logger);
    benchmark::DoNotOptimize(lp);
    benchmark::DoNotOptimize(grad.data());
  }
}

void BM_log_prob_double(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  std::vector<double> theta = f.problem.theta;
  std::vector<int> params_i;
  for (auto _ : state) {
    double lp = f.model->log_prob(theta, params_i);
    benchmark::DoNotOptimize(lp);
  }
}

/** The floor of construction: the data read from the context as the model
    reads it, and the two squared scale vectors. */
void BM_build_floor(benchmark::State& state) {
  const pair_problem problem(static_cast<int>(state.range(0)));
  const data_context data(problem);
  for (auto _ : state) {
    std::vector<double> v[4] = {data.vals_r("y"), data.vals_r("prior_mean"),
                                data.vals_r("prior_std"), data.vals_r("y_std")};
    std::vector<double> sq1(v[2].size()), sq2(v[3].size());
    for (std::size_t i = 0; i < sq1.size(); ++i) {
      sq1[i] = v[2][i] * v[2][i];
      sq2[i] = v[3][i] * v[3][i];
    }
    benchmark::DoNotOptimize(sq1.data());
    benchmark::DoNotOptimize(sq2.data());
  }
}

void BM_model_build(benchmark::State& state) {
  const pair_problem problem(static_cast<int>(state.range(0)));
  const data_context data(problem);
  for (auto _ : state) {
    vela::model::model_base* model = &new_model(data, 0u, nullptr);
    benchmark::DoNotOptimize(model);
    delete model;
  }
}

BENCHMARK(BM_analytic)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_reciprocal_floor)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_log_prob_grad)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gradient)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_log_prob_double)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_floor)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_model_build)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  // The nested gradient of the samplers beside the top-level one: the same
  // tape work, plus the nested scope and the model's message stream. The
  // build table comes last: bench/sample_scale.py prints it from the
  // output's last header.
  return {table()
              .floor("analytic", "BM_analytic")
              .versus("reciprocals", "BM_reciprocal_floor")
              .versus("log_prob_grad", "BM_log_prob_grad")
              .versus("gradient", "BM_gradient")
              .versus("log_prob double", "BM_log_prob_double")
              .ratio("lpg/recip", "BM_log_prob_grad", "BM_reciprocal_floor"),
          table().ratio("vela::model::gradient / log_prob_grad",
                        "BM_gradient", "BM_log_prob_grad"),
          table(benchmark::kMillisecond)
              .floor("build floor", "BM_build_floor")
              .versus("model build", "BM_model_build")};
}
