// Cost of one ADVI ascent iteration on the pair model, for each family:
// the engine's ELBO gradient (one draw, the model's gradient through the
// nested tape) and its step through the family arithmetic, beside the
// floor, the same iteration hand-coded with the analytic gradient and
// in-place updates. Also the ELBO estimate (100 draws of the double
// density) beside its hand-coded floor. The tables at the end, one per
// pair, give each time over its floor's at the same D.

#include "harness/table.hpp"
#include "../tests/model/data/svc_test_models.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/model/new_model.hpp"
#include "vela/variational/advi.hpp"
#include "vela/variational/normal_fullrank.hpp"
#include "vela/variational/normal_meanfield.hpp"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct fixture {
  svc_test::pair_data data;
  std::unique_ptr<vela::model::model_base> model;
  Eigen::VectorXd theta;
};

fixture& get(int d) {
  static std::map<int, std::unique_ptr<fixture>> cache;
  auto& f = cache[d];
  if (!f) {
    f = std::make_unique<fixture>();
    for (int i = 0; i < d; ++i) {
      f->data.y.push_back(std::sin(0.7 * i));
      f->data.prior_mean.push_back(0.1 * std::cos(1.3 * i));
      f->data.prior_std.push_back(1.0 + 0.5 * ((i * 7) % 5));
      f->data.y_std.push_back(0.5 + 0.25 * ((i * 3) % 4));
    }
    f->model.reset(&new_model(f->data.context(), 0u, nullptr));
    f->theta = Eigen::VectorXd::Constant(d, 0.1);
  }
  return *f;
}

/** The analytic gradient of the pair density into g:
    -(theta - mu) / s1^2 + (y - theta) / s2^2. */
void analytic_grad(const svc_test::pair_data& p, const Eigen::VectorXd& th,
                   Eigen::VectorXd& g) {
  for (Eigen::Index i = 0; i < th.size(); ++i)
    g(i) = -(th(i) - p.prior_mean[i]) / (p.prior_std[i] * p.prior_std[i])
           + (p.y[i] - th(i)) / (p.y_std[i] * p.y_std[i]);
}

constexpr double eta = 0.1;

template <class Q>
void engine_iteration(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  vela::variational::advi<vela::model::model_base, Q, boost::random::mixmax>
      advi(*f.model, f.theta, rng, 1, 100, 100, 1);
  vela::callbacks::logger logger;
  Q q(f.theta);
  Q grad(f.theta.size());
  Q history(f.theta.size());
  int t = 1;
  for (auto _ : state) {
    advi.calc_ELBO_grad(q, grad, logger);
    // The step as stochastic_gradient_ascent takes it.
    q.ascent_step(grad, history, eta / std::sqrt(static_cast<double>(t)),
                  t == 1);
    // Restart the schedule now and then so that q stays near the start.
    t = t == 1000 ? 1 : t + 1;
    benchmark::DoNotOptimize(q.mean().data());
  }
}

void BM_meanfield_iteration(benchmark::State& state) {
  engine_iteration<vela::variational::normal_meanfield>(state);
}
void BM_fullrank_iteration(benchmark::State& state) {
  engine_iteration<vela::variational::normal_fullrank>(state);
}

void BM_floor_meanfield_iteration(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  const Eigen::Index d = f.theta.size();
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  boost::random::normal_distribution<double> unit(0.0, 1.0);
  Eigen::VectorXd mu = f.theta, omega = Eigen::VectorXd::Zero(d);
  Eigen::VectorXd h_mu = Eigen::VectorXd::Zero(d), h_omega = h_mu;
  Eigen::VectorXd eta_draw(d), zeta(d), g(d);
  int t = 1;
  for (auto _ : state) {
    for (Eigen::Index i = 0; i < d; ++i) {
      eta_draw(i) = unit(rng);
      zeta(i) = std::exp(omega(i)) * eta_draw(i) + mu(i);
    }
    analytic_grad(f.data, zeta, g);
    const double rho = eta / std::sqrt(static_cast<double>(t));
    for (Eigen::Index i = 0; i < d; ++i) {
      const double g_omega = g(i) * eta_draw(i) * std::exp(omega(i)) + 1;
      h_mu(i) = t == 1 ? g(i) * g(i) : 0.9 * h_mu(i) + 0.1 * g(i) * g(i);
      h_omega(i) = t == 1 ? g_omega * g_omega
                          : 0.9 * h_omega(i) + 0.1 * g_omega * g_omega;
      mu(i) += rho * g(i) / (1 + std::sqrt(h_mu(i)));
      omega(i) += rho * g_omega / (1 + std::sqrt(h_omega(i)));
    }
    t = t == 1000 ? 1 : t + 1;
    benchmark::DoNotOptimize(mu.data());
  }
}

/**
 * The floor's fused step over a column's n entries from the diagonal down:
 * the gradient entry g_i = a_i b (plus c_0 on the diagonal) formed where it
 * is used, then the history and the parameter moved in the same pass, a
 * packet at a time.
 */
void floor_step(Eigen::Index n, double* p, double* h, const double* a,
                double b, double c_0, double rho, bool first) {
  namespace ei = Eigen::internal;
  using packet = ei::packet_traits<double>::type;
  constexpr Eigen::Index width = ei::packet_traits<double>::size;
  const auto element = [&](Eigen::Index i, auto width_tag) {
    using T = decltype(width_tag);
    const T g = ei::pmul(ei::ploadu<T>(a + i), ei::pset1<T>(b));
    const T g_sq = ei::pmul(g, g);
    T h_i = ei::ploadu<T>(h + i);
    h_i = first ? g_sq
                : ei::padd(ei::pmul(ei::pset1<T>(0.9), h_i),
                           ei::pmul(ei::pset1<T>(0.1), g_sq));
    ei::pstoreu(h + i, h_i);
    const T move = ei::pdiv(ei::pmul(ei::pset1<T>(rho), g),
                            ei::padd(ei::psqrt(h_i), ei::pset1<T>(1.0)));
    ei::pstoreu(p + i, ei::padd(ei::ploadu<T>(p + i), move));
  };
  // The diagonal entry, with the entropy's share c_0, on its own.
  if (n == 0)
    return;
  const double g_0 = a[0] * b + c_0;
  h[0] = first ? g_0 * g_0 : 0.9 * h[0] + 0.1 * g_0 * g_0;
  p[0] += rho * g_0 / (1 + std::sqrt(h[0]));
  Eigen::Index i = 1;
  for (; i + width <= n; i += width)
    element(i, packet());
  for (; i < n; ++i)
    element(i, 0.0);
}

void BM_floor_fullrank_iteration(benchmark::State& state) {
  // The least an iteration can do: the triangular product, then one pass
  // over the lower triangle that forms each gradient entry where the step
  // uses it, with no gradient matrix, a packet at a time.
  fixture& f = get(static_cast<int>(state.range(0)));
  const Eigen::Index d = f.theta.size();
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  boost::random::normal_distribution<double> unit(0.0, 1.0);
  Eigen::VectorXd mu = f.theta, h_mu = Eigen::VectorXd::Zero(d);
  Eigen::MatrixXd L = Eigen::MatrixXd::Identity(d, d);
  Eigen::MatrixXd h_L = Eigen::MatrixXd::Zero(d, d);
  Eigen::VectorXd eta_draw(d), zeta(d), g(d);
  int t = 1;
  for (auto _ : state) {
    for (Eigen::Index i = 0; i < d; ++i)
      eta_draw(i) = unit(rng);
    zeta.noalias() = L.triangularView<Eigen::Lower>() * eta_draw;
    zeta += mu;
    analytic_grad(f.data, zeta, g);
    const double rho = eta / std::sqrt(static_cast<double>(t));
    for (Eigen::Index i = 0; i < d; ++i) {
      h_mu(i) = t == 1 ? g(i) * g(i) : 0.9 * h_mu(i) + 0.1 * g(i) * g(i);
      mu(i) += rho * g(i) / (1 + std::sqrt(h_mu(i)));
    }
    for (Eigen::Index j = 0; j < d; ++j)
      floor_step(d - j, &L(j, j), &h_L(j, j), &g(j), eta_draw(j),
                 1 / L(j, j), rho, t == 1);
    t = t == 1000 ? 1 : t + 1;
    benchmark::DoNotOptimize(L.data());
  }
}

void BM_elbo(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  vela::variational::advi<vela::model::model_base,
                          vela::variational::normal_meanfield,
                          boost::random::mixmax>
      advi(*f.model, f.theta, rng, 1, 100, 100, 1);
  vela::callbacks::logger logger;
  const vela::variational::normal_meanfield q(f.theta);
  for (auto _ : state)
    benchmark::DoNotOptimize(advi.calc_ELBO(q, logger));
}

void BM_floor_elbo(benchmark::State& state) {
  fixture& f = get(static_cast<int>(state.range(0)));
  const Eigen::Index d = f.theta.size();
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  boost::random::normal_distribution<double> unit(0.0, 1.0);
  std::vector<double> zeta(d);
  for (auto _ : state) {
    double sum = 0;
    for (int n = 0; n < 100; ++n) {
      for (Eigen::Index i = 0; i < d; ++i)
        zeta[i] = f.theta(i) + unit(rng);
      sum += f.data.lp_full(zeta);
    }
    benchmark::DoNotOptimize(sum / 100 + 0.5 * d * 2.8378770664093453);
  }
}

#define VELA_ADVI_SIZES \
  ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_floor_meanfield_iteration) VELA_ADVI_SIZES;
BENCHMARK(BM_meanfield_iteration) VELA_ADVI_SIZES;
BENCHMARK(BM_floor_fullrank_iteration) VELA_ADVI_SIZES;
BENCHMARK(BM_fullrank_iteration) VELA_ADVI_SIZES;
BENCHMARK(BM_floor_elbo) VELA_ADVI_SIZES;
BENCHMARK(BM_elbo) VELA_ADVI_SIZES;

}  // namespace

std::vector<vela_bench::table> vela_bench::tables() {
  return {table()
              .title("mean-field step")
              .floor("floor", "BM_floor_meanfield_iteration")
              .versus("engine", "BM_meanfield_iteration"),
          table()
              .title("full-rank step")
              .floor("floor", "BM_floor_fullrank_iteration")
              .versus("engine", "BM_fullrank_iteration"),
          table()
              .title("ELBO, 100 draws")
              .floor("floor", "BM_floor_elbo")
              .versus("engine", "BM_elbo")};
}
