// The sampler's draws held against the pair model's closed-form posterior.
// Per coordinate the posterior is normal with precision
// 1/prior_std^2 + 1/y_std^2 and mean (prior_mean/prior_std^2 + y/y_std^2)
// / precision; the draws' mean and variance are compared with it in units
// of their Monte Carlo standard errors, whose effective sample sizes the
// test support estimates from the draws (Geyer's initial monotone
// sequence), independently of the sampler.

#include "../model/data/svc_test_models.hpp"
#include "../support/posterior_stats.hpp"
#include "fake_samplers.hpp"

#include "vela/services/error_codes.hpp"
#include "vela/services/sample/hmc_services.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using sample_test::recording_structured_writer;
using svc_test::pair_data;
using svc_test::recording_logger;
using svc_test::recording_writer;
using vela::services::return_code;

// Scales that differ by a factor of up to 6 across coordinates, so that
// the adapted metric matters, and means away from 0.
pair_data make_pair(std::size_t d) {
  pair_data p;
  for (std::size_t i = 0; i < d; ++i) {
    p.y.push_back(std::sin(1.0 + i));
    p.prior_mean.push_back(0.5 * std::cos(2.0 * i));
    p.prior_std.push_back(1.0 + 0.5 * static_cast<double>(i % 3));
    p.y_std.push_back(0.25 + 0.25 * static_cast<double>(i % 4));
  }
  return p;
}

// Column positions in a NUTS draw row.
constexpr std::size_t accept_col = 1, divergent_col = 5, theta_col = 7;

// One chain of the adaptive NUTS service with the driver's defaults
// (1000 warm-up and 1000 kept draws, delta 0.8, windows 75 / 25) but the
// given seed and terminal buffer; the rows of the kept draws.
std::vector<std::vector<double>> run_nuts(const pair_data& data, bool dense,
                                          unsigned int seed,
                                          unsigned int term_buffer) {
  const std::unique_ptr<vela::model::model_base> model(
      &new_model(data.context(), 0u, nullptr));
  std::vector<std::shared_ptr<vela::io::var_context>> inits{
      std::make_shared<svc_test::map_context>()};
  std::vector<vela::callbacks::writer> init_writers(1);
  std::vector<recording_writer> draws(1), diagnostics(1);
  std::vector<recording_structured_writer> metrics(1);
  recording_logger logger;
  vela::callbacks::interrupt interrupt;
  const int rc
      = dense ? vela::services::sample::hmc_nuts_dense_e_adapt(
                    *model, 1, inits, seed, 1, 2.0, 1000, 1000, 1, false, 0,
                    1.0, 0.0, 10, 0.8, 0.05, 0.75, 10, 75, term_buffer, 25,
                    interrupt, logger, init_writers, draws, diagnostics,
                    metrics)
              : vela::services::sample::hmc_nuts_diag_e_adapt(
                    *model, 1, inits, seed, 1, 2.0, 1000, 1000, 1, false, 0,
                    1.0, 0.0, 10, 0.8, 0.05, 0.75, 10, 75, term_buffer, 25,
                    interrupt, logger, init_writers, draws, diagnostics,
                    metrics);
  EXPECT_EQ(rc, return_code::OK);
  EXPECT_EQ(draws[0].values.size(), 1000u);
  return draws[0].values;
}

// No divergence, and per coordinate the draws' mean and variance within 4
// Monte Carlo standard errors of the closed form; returns the mean
// acceptance statistic.
double expect_closed_form(const std::vector<std::vector<double>>& rows,
                          const pair_data& data, const std::string& what) {
  const vela_test::pair_posterior truth(data.y, data.prior_mean,
                                        data.prior_std, data.y_std);
  double accept_sum = 0;
  int divergent = 0;
  for (const auto& row : rows) {
    divergent += row[divergent_col] != 0;
    accept_sum += row[accept_col];
  }
  EXPECT_EQ(divergent, 0) << what << ": divergent transitions";
  for (std::size_t d = 0; d < data.y.size(); ++d) {
    std::vector<double> x;
    for (const auto& row : rows)
      x.push_back(row[theta_col + d]);
    const double sd = truth.sd[d];
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_mean(x),
                                           truth.mean[d],
                                           vela_test::mcse_mean(x))),
              4.0)
        << what << ": mean of theta." << d + 1;
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_variance(x),
                                           sd * sd,
                                           vela_test::mcse_variance(x))),
              4.0)
        << what << ": variance of theta." << d + 1;
  }
  return accept_sum / static_cast<double>(rows.size());
}

struct posterior_case {
  const char* name;
  std::size_t dim;
  bool dense;
  unsigned int seed;
};

class PosteriorTest : public ::testing::TestWithParam<posterior_case> {
 protected:
  static void SetUpTestSuite() { vela::math::init_threadpool_tbb(); }
};

TEST_P(PosteriorTest, DrawsMatchTheClosedFormPosterior) {
  const posterior_case c = GetParam();
  const pair_data data = make_pair(c.dim);
  const double accept_mean
      = expect_closed_form(run_nuts(data, c.dense, c.seed, 50), data, c.name);
  // Dual averaging drives the warm-up's mean acceptance to delta, but the
  // sampling phase runs at exp(xbar), the geometric mean of the warm-up's
  // noisy step sizes, which lies below them (Jensen); a smaller step
  // accepts more, so the sampling mean sits above delta, by about 0.1 on
  // these targets. The band is that bias and the adaptation's noise, not a
  // Monte Carlo error (which is about 0.005 here).
  const double delta = 0.8;
  EXPECT_GT(accept_mean, delta - 0.05);
  EXPECT_LT(accept_mean, delta + 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    PairModel, PosteriorTest,
    ::testing::Values(posterior_case{"diag_D2", 2, false, 20261227u},
                      posterior_case{"diag_D50", 50, false, 20261227u},
                      posterior_case{"dense_D2", 2, true, 20261227u}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a terminal buffer, or with one of fewer than five iterations,
// the last window's metric would meet the sampling phase with too few
// iterations left to tune a step size for it; the sampler keeps the metric
// of the window before, with the step size that dual averaging tuned for
// it over the last window and the iterations after it. Posterior scales from
// 1e-2 to 1e2 make a mismatched pair show: a step size tuned for one
// metric and used with another can be off by the ratio of their scales.
// The acceptance band tells a tuned step size (delta = 0.8 plus the bias of
// exp(xbar) described above, and the adaptation's noise; the Monte Carlo
// error of a run's mean is about 0.01) from one far too large (the
// one-step search at a window's end can stop near the limit of stability,
// where the acceptance falls below 0.01) or far too small (near 1).
TEST(ShortTerminalBuffer, SamplesWithATunedStepSizeOverTwentySeeds) {
  vela::math::init_threadpool_tbb();
  pair_data data;
  const double scales[] = {1e-2, 1e-1, 1, 1e1, 1e2};
  for (std::size_t i = 0; i < 5; ++i) {
    // prior and data variances 2 s^2: posterior sd s, mean (prior + y) / 2
    const double s = scales[i];
    data.y.push_back(2 * s * std::sin(1.0 + i));
    data.prior_mean.push_back(s * std::cos(2.0 * i));
    data.prior_std.push_back(s * std::sqrt(2.0));
    data.y_std.push_back(s * std::sqrt(2.0));
  }
  for (unsigned int term_buffer : {0u, 1u, 2u, 4u}) {
    for (bool dense : {false, true}) {
      for (unsigned int k = 0; k < 20; ++k) {
        const unsigned int seed = 20261227u + k;
        const std::string what = std::string(dense ? "dense" : "diag")
                                 + " term_buffer "
                                 + std::to_string(term_buffer) + " seed "
                                 + std::to_string(seed);
        const double accept_mean = expect_closed_form(
            run_nuts(data, dense, seed, term_buffer), data, what);
        EXPECT_GE(accept_mean, 0.6) << what;
        EXPECT_LE(accept_mean, 0.97) << what;
      }
    }
  }
}

}  // namespace
