// The samplers against the pair model's closed-form posterior: means and
// variances within 4 Monte Carlo standard errors (effective sample sizes
// by Geyer's initial monotone sequence, from the test support), the adapted
// diagonal metric near the posterior variances, and the warm-up's
// acceptance statistic near its target.

#include "mcmc_test_support.hpp"
#include "tests/support/posterior_stats.hpp"
#include "vela/mcmc/adapt_dense_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_static_hmc.hpp"
#include "vela/mcmc/adapt_unit_e_nuts.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <cmath>
#include <vector>

namespace {

using model_t = vela::model::model_base;
using rng_t = boost::random::mixmax;

// Posterior sds 0.2, 1 and 3 (prior and data variances 2 s^2 each),
// means (prior_mean + y) / 2 = (0.25, 0, 0).
svc_test::pair_data three_scales() {
  svc_test::pair_data d;
  d.y = {0.5, -1, 2};
  d.prior_mean = {0, 1, -2};
  for (double s : {0.2, 1.0, 3.0}) {
    d.prior_std.push_back(s * std::sqrt(2.0));
    d.y_std.push_back(s * std::sqrt(2.0));
  }
  return d;
}

struct run_result {
  std::vector<std::vector<double>> warmup;  // per coordinate
  std::vector<std::vector<double>> draws;   // per coordinate
  std::vector<double> warmup_accept;
  double mu_end_of_warmup = 0;
  double stepsize_end_of_warmup = 0;
};

// The window schedule, for the samplers that adapt a metric.
template <class S>
auto set_windows(S& s, int num_warmup, vela::callbacks::logger& logger)
    -> decltype(s.get_metric_adaptation(), void()) {
  s.get_metric_adaptation().set_window_params(num_warmup, 75, 50, 25, logger);
}
template <class S>
void set_windows(S&, long, vela::callbacks::logger&) {}

// Warm-up with the driver's default settings, then sampling, from q = 0.
template <class S>
run_result run(S& s, int num_warmup, int num_draws) {
  const Eigen::Index n = s.z().q.size();
  s.get_step_adaptation().set_mu(std::log(10 * 1.0));
  s.get_step_adaptation().set_delta(0.8);
  s.get_step_adaptation().set_gamma(0.05);
  s.get_step_adaptation().set_kappa(0.75);
  s.get_step_adaptation().set_t0(10);
  vela::callbacks::logger logger;
  set_windows(s, num_warmup, logger);
  s.engage_adaptation();
  s.z().q.setZero();
  s.init_stepsize(logger);
  run_result r;
  r.warmup.resize(n);
  r.draws.resize(n);
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(n), 0, 0);
  for (int i = 0; i < num_warmup; ++i) {
    cur = s.transition(cur, logger);
    r.warmup_accept.push_back(cur.accept_stat());
    for (Eigen::Index d = 0; d < n; ++d)
      r.warmup[d].push_back(cur.cont_params(d));
  }
  r.mu_end_of_warmup = s.get_step_adaptation().get_mu();
  r.stepsize_end_of_warmup = s.get_nominal_stepsize();
  s.disengage_adaptation();
  for (int i = 0; i < num_draws; ++i) {
    cur = s.transition(cur, logger);
    for (Eigen::Index d = 0; d < n; ++d)
      r.draws[d].push_back(cur.cont_params(d));
  }
  return r;
}

void expect_posterior(const run_result& r, const svc_test::pair_data& data,
                      const char* what) {
  const vela_test::pair_posterior post(data.y, data.prior_mean, data.prior_std,
                                       data.y_std);
  for (std::size_t d = 0; d < r.draws.size(); ++d) {
    const auto& x = r.draws[d];
    const double mean = vela_test::sample_mean(x);
    const double var = vela_test::sample_variance(x);
    const double true_var = post.sd[d] * post.sd[d];
    EXPECT_LT(std::fabs(vela_test::z_score(mean, post.mean[d],
                                           vela_test::mcse_mean(x))),
              4)
        << what << " mean of coordinate " << d << ": " << mean << " vs "
        << post.mean[d];
    EXPECT_LT(std::fabs(vela_test::z_score(var, true_var,
                                           vela_test::mcse_variance(x))),
              4)
        << what << " variance of coordinate " << d << ": " << var << " vs "
        << true_var;
  }
}

// Dual averaging keeps sum_{i<=c} (delta - a_i) = (c + t0) s_c and
// x_c = mu - s_c sqrt(c) / gamma, so the mean statistic of the c updates
// since the last restart is delta - (c + t0) gamma (mu - x_c) / c^1.5: with
// c = 50 (the terminal buffer after the last window) and |mu - x_c| of a
// few units it lies within a few hundredths of delta.
void expect_acceptance_near_delta(const run_result& r, int c) {
  const double delta = 0.8, gamma = 0.05, t0 = 10;
  double sum = 0;
  for (std::size_t i = r.warmup_accept.size() - c; i < r.warmup_accept.size();
       ++i)
    sum += std::min(1.0, r.warmup_accept[i]);
  const double mean = sum / c;
  const double bound
      = (c + t0) * gamma
        * std::fabs(r.mu_end_of_warmup - std::log(r.stepsize_end_of_warmup))
        / std::pow(c, 1.5);
  EXPECT_LT(bound, 0.05);
  EXPECT_LE(std::fabs(mean - delta), bound + 1e-12);
}

TEST(PosteriorCheck, AdaptiveDiagonalNutsMatchesThePairPosterior) {
  const auto data = three_scales();
  auto model = mcmc_test::pair_model(data);
  rng_t rng(0, 1, 20261227, 1);
  vela::mcmc::adapt_diag_e_nuts<model_t, rng_t> s(*model, rng);
  const run_result r = run(s, 1000, 2000);
  expect_posterior(r, data, "diag_e nuts");
  expect_acceptance_near_delta(r, 50);

  // The last window holds the warm-up draws 450 to 949; the metric is
  // their variance, shrunk: (n / (n + 5)) var + 1e-3 * 5 / (n + 5).
  const vela_test::pair_posterior post(data.y, data.prior_mean, data.prior_std,
                                       data.y_std);
  const double n = 500, shrink = n / (n + 5), add = 1e-3 * 5 / (n + 5);
  for (int d = 0; d < 3; ++d) {
    const std::vector<double> window(r.warmup[d].begin() + 450,
                                     r.warmup[d].begin() + 950);
    const double est = vela_test::sample_variance(window);
    EXPECT_NEAR(s.z().inv_e_metric_(d), shrink * est + add,
                1e-10 * (shrink * est + add));
    const double truth = shrink * post.sd[d] * post.sd[d] + add;
    EXPECT_LT(std::fabs(s.z().inv_e_metric_(d) - truth),
              4 * shrink * vela_test::mcse_variance(window))
        << "metric " << d << ": " << s.z().inv_e_metric_(d) << " vs " << truth;
  }
}

TEST(PosteriorCheck, AdaptiveUnitNutsMatchesThePairPosterior) {
  const auto data = three_scales();
  auto model = mcmc_test::pair_model(data);
  rng_t rng(0, 1, 20261227, 2);
  vela::mcmc::adapt_unit_e_nuts<model_t, rng_t> s(*model, rng);
  s.set_max_depth(8);
  const run_result r = run(s, 1000, 2000);
  expect_posterior(r, data, "unit_e nuts");
}

TEST(PosteriorCheck, AdaptiveDenseNutsMatchesThePairPosterior) {
  const auto data = three_scales();
  auto model = mcmc_test::pair_model(data);
  rng_t rng(0, 1, 20261227, 3);
  vela::mcmc::adapt_dense_e_nuts<model_t, rng_t> s(*model, rng);
  const run_result r = run(s, 1000, 2000);
  expect_posterior(r, data, "dense_e nuts");
  expect_acceptance_near_delta(r, 50);
}

TEST(PosteriorCheck, AdaptiveDiagonalStaticHmcMatchesThePairPosterior) {
  const auto data = three_scales();
  auto model = mcmc_test::pair_model(data);
  rng_t rng(0, 1, 20261227, 4);
  vela::mcmc::adapt_diag_e_static_hmc<model_t, rng_t> s(*model, rng);
  s.set_nominal_stepsize_and_T(1, 1);
  s.set_stepsize_jitter(0.5);  // breaks the periodicity of a fixed orbit
  const run_result r = run(s, 1000, 2000);
  expect_posterior(r, data, "diag_e static hmc");
}

}  // namespace
