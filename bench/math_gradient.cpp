// Cost of vela::math::gradient against hand-coded analytic gradients of the
// same functions, at D = 10, 100 and 1000:
//   - sum of squares f(x) = sum_i x_i^2 (one tape node per square, then
//     one sum node), floor: f = |x|^2, grad = 2x;
//   - multi_normal_lpdf (propto) with a constant diagonal covariance
//     Sigma = s^2 I held as a dense matrix (the general path).
//     Two floors: the closed form for a diagonal covariance,
//     grad = -(x - mu) / s^2, and the same dense work on doubles (LDLT
//     factorisation, checks and solve), which isolates the tape's share;
//   - the same density with the covariance prepared once
//     (diagonal_covariance), as the compiled model evaluates it.
// After the run, the ratio gradient time / floor time is printed per size.

#include "harness/table.hpp"
#include "vela/lib/vela_math/math.hpp"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using vela::math::var;
using var_vector = Eigen::Matrix<var, Eigen::Dynamic, 1>;

constexpr double sigma_scale = 1.5;

// Each square is its own node: d(x^2)/dx = 2x.
struct sum_of_squares {
  var operator()(var_vector& x) const {
    std::vector<var, vela::math::arena_allocator<var>> terms;
    terms.reserve(static_cast<std::size_t>(x.size()));
    for (Eigen::Index i = 0; i < x.size(); ++i) {
      vela::math::vari_value<double>* xi = x(i).vi_;
      terms.emplace_back(vela::math::make_callback_vari(
          xi->val_ * xi->val_,
          [xi](const auto& node) { xi->adj_ += 2.0 * xi->val_ * node.adj_; }));
    }
    return vela::math::sum(terms);
  }
};

struct normal_functional {
  const Eigen::VectorXd& mu;
  const Eigen::MatrixXd& sigma;
  var operator()(var_vector& x) const {
    return vela::math::multi_normal_lpdf<true>(x, mu, sigma);
  }
};

struct prepared_normal_functional {
  const Eigen::VectorXd& mu;
  const vela::math::diagonal_covariance& sigma;
  var operator()(var_vector& x) const {
    return vela::math::multi_normal_lpdf<true>(x, mu, sigma);
  }
};

Eigen::VectorXd point(int d) { return Eigen::VectorXd::LinSpaced(d, -1.0, 2.0); }

void gradient_sum_of_squares(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const Eigen::VectorXd x = point(d);
  double fx = 0;
  Eigen::VectorXd grad(d);
  for (auto _ : state) {
    vela::math::gradient(sum_of_squares{}, x, fx, grad);
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(grad.data());
  }
}

void analytic_sum_of_squares(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const Eigen::VectorXd x = point(d);
  double fx = 0;
  Eigen::VectorXd grad(d);
  for (auto _ : state) {
    fx = x.squaredNorm();
    grad = 2.0 * x;
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(grad.data());
  }
}

void gradient_multi_normal(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const Eigen::VectorXd x = point(d);
  const Eigen::VectorXd mu = Eigen::VectorXd::Constant(d, 0.25);
  const Eigen::MatrixXd sigma
      = Eigen::MatrixXd::Identity(d, d) * (sigma_scale * sigma_scale);
  double fx = 0;
  Eigen::VectorXd grad(d);
  for (auto _ : state) {
    vela::math::gradient(normal_functional{mu, sigma}, x, fx, grad);
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(grad.data());
  }
}

void gradient_multi_normal_prepared(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const Eigen::VectorXd x = point(d);
  const Eigen::VectorXd mu = Eigen::VectorXd::Constant(d, 0.25);
  const Eigen::MatrixXd sigma
      = Eigen::MatrixXd::Identity(d, d) * (sigma_scale * sigma_scale);
  const vela::math::diagonal_covariance prepared(sigma.diagonal());
  double fx = 0;
  Eigen::VectorXd grad(d);
  for (auto _ : state) {
    vela::math::gradient(prepared_normal_functional{mu, prepared}, x, fx,
                         grad);
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(grad.data());
  }
}

void analytic_multi_normal(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const Eigen::VectorXd x = point(d);
  const Eigen::VectorXd mu = Eigen::VectorXd::Constant(d, 0.25);
  const double inv_var = 1.0 / (sigma_scale * sigma_scale);
  double fx = 0;
  Eigen::VectorXd grad(d);
  for (auto _ : state) {
    grad = -(x - mu) * inv_var;
    fx = 0.5 * (x - mu).dot(grad);
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(grad.data());
  }
}

void dense_doubles_multi_normal(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const Eigen::VectorXd x = point(d);
  const Eigen::VectorXd mu = Eigen::VectorXd::Constant(d, 0.25);
  const Eigen::MatrixXd sigma
      = Eigen::MatrixXd::Identity(d, d) * (sigma_scale * sigma_scale);
  double fx = 0;
  Eigen::VectorXd grad(d);
  for (auto _ : state) {
    vela::math::check_symmetric("bench", "Sigma", sigma);
    const auto factor = vela::math::make_ldlt_factor(sigma);
    vela::math::check_ldlt_factor("bench", "Sigma", factor);
    const Eigen::VectorXd diff = x - mu;
    const Eigen::VectorXd half = vela::math::mdivide_left_ldlt(factor, diff);
    fx = -0.5 * diff.dot(half);
    grad = -half;
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(grad.data());
  }
}

BENCHMARK(gradient_sum_of_squares)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(analytic_sum_of_squares)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(gradient_multi_normal)->Arg(10)->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(gradient_multi_normal_prepared)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(analytic_multi_normal)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(dense_doubles_multi_normal)->Arg(10)->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  return {table()
              .title("ratio of vela::math::gradient to the floor (time / time)")
              .ratio("sum of squares / analytic", "gradient_sum_of_squares",
                     "analytic_sum_of_squares")
              .ratio("multi_normal / analytic diagonal",
                     "gradient_multi_normal", "analytic_multi_normal")
              .ratio("multi_normal / same dense work", "gradient_multi_normal",
                     "dense_doubles_multi_normal")
              .ratio("prepared multi_normal / analytic",
                     "gradient_multi_normal_prepared",
                     "analytic_multi_normal")};
}
