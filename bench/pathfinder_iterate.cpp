// Cost of one Pathfinder iterate on the pair model: the normal
// approximation from a five-pair history (dense at D = 10 = 2m, low-rank
// above) and its ELBO estimate from 25 draws, beside the floor: the work
// that no implementation of the estimate can avoid, the 25 D standard-normal
// variates from the path's generator and the 25 model log-density
// evaluations. The ratio is what the approximation and the mapping of the
// draws add to it.

#include "harness/table.hpp"
#include "tests/model/data/svc_test_models.hpp"
#include "vela/services/pathfinder/elbo_est.hpp"
#include "vela/services/pathfinder/pathfinder_impl.hpp"
#include "vela/services/pathfinder/taylor_approx.hpp"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int history = 5;
constexpr int elbo_draws = 25;

/** The model at D, an iterate and a history of exact curvature pairs. */
struct fixture {
  std::unique_ptr<vela::model::model_base> model;
  Eigen::VectorXd x, g, alpha;
  Eigen::MatrixXd S, Y;
};

fixture& get(int d) {
  static std::map<int, std::unique_ptr<fixture>> cache;
  auto& f = cache[d];
  if (f)
    return *f;
  svc_test::pair_data data;
  Eigen::VectorXd precision(d), mode(d);
  for (int i = 0; i < d; ++i) {
    data.y.push_back(std::sin(0.7 * i));
    data.prior_mean.push_back(0.1 * std::cos(1.3 * i));
    data.prior_std.push_back(1.0 + 0.5 * ((i * 7) % 5));
    data.y_std.push_back(0.5 + 0.25 * ((i * 3) % 4));
    const double v0 = data.prior_std[i] * data.prior_std[i];
    const double v1 = data.y_std[i] * data.y_std[i];
    precision(i) = 1 / v0 + 1 / v1;
    mode(i) = (data.prior_mean[i] / v0 + data.y[i] / v1) / precision(i);
  }
  f = std::make_unique<fixture>();
  f->model.reset(&new_model(data.context(), 0u, nullptr));
  // The objective -log p has Hessian diag(precision): y = precision * s.
  f->S.resize(d, history);
  for (int j = 0; j < history; ++j)
    for (int i = 0; i < d; ++i)
      f->S(i, j) = 0.1 * std::sin(1.0 + i * 0.37 + j * 1.9);
  f->Y = precision.asDiagonal() * f->S;
  f->x = mode + Eigen::VectorXd::Constant(d, 0.05);
  f->g = precision.cwiseProduct(f->x - mode);
  f->alpha = precision.cwiseInverse();
  return *f;
}

const auto lp_of = [](vela::model::model_base& model) {
  return [&model](Eigen::VectorXd& u, std::ostream* msgs) {
    return model.log_prob_jacobian(u, msgs);
  };
};
const auto no_constrain = [](auto&&...) {};

void BM_iterate(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  boost::random::mixmax rng(1u);
  vela::callbacks::logger logger;
  Eigen::MatrixXd S(f.S.rows(), f.S.cols());
  for (auto _ : state) {
    S = f.S;  // overwritten by each iterate, as the path's work matrix is
    auto result = vela::services::pathfinder::internal::pathfinder_impl(
        rng, lp_of(*f.model), no_constrain, f.alpha, f.x, f.g, f.Y, S,
        elbo_draws, "", logger);
    benchmark::DoNotOptimize(result.second.elbo);
  }
}

void BM_approximation(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  Eigen::MatrixXd S(f.S.rows(), f.S.cols());
  for (auto _ : state) {
    S = f.S;
    auto approx = vela::services::pathfinder::internal::taylor_approximation(
        f.Y, S, f.alpha, f.x, f.g);
    benchmark::DoNotOptimize(approx.logDetCholHk);
  }
}

void BM_floor(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  const Eigen::Index d = f.x.size();
  std::vector<Eigen::VectorXd> draws(elbo_draws, f.x);
  for (int j = 0; j < elbo_draws; ++j)
    draws[j] += Eigen::VectorXd::Constant(d, 0.01 * j);
  auto lp = lp_of(*f.model);
  std::stringstream msgs;
  for (auto _ : state) {
    double sum = 0;
    for (Eigen::VectorXd& z : draws)
      sum += lp(z, &msgs);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_normals(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  boost::random::mixmax rng(1u);
  boost::variate_generator<boost::random::mixmax&,
                           boost::normal_distribution<double>>
      unit_normal(rng, boost::normal_distribution<double>(0.0, 1.0));
  for (auto _ : state) {
    Eigen::MatrixXd u = vela::services::pathfinder::internal::generate_matrix(
        unit_normal, d, elbo_draws);
    benchmark::DoNotOptimize(u.data());
  }
}

BENCHMARK(BM_normals)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_approximation)
    ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_iterate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  return {table()
              .time("normals", "BM_normals")
              .time("lp", "BM_floor")
              .floor("floor",
                     [](const table_row& r) {
                       return r.time("BM_normals") + r.time("BM_floor");
                     })
              .versus("approximation", "BM_approximation")
              .versus("iterate", "BM_iterate")};
}
