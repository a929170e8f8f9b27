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
  const std::unique_ptr<vela::model::model_base> model(
      &new_model(data.context(), 0u, nullptr));
  std::vector<std::shared_ptr<vela::io::var_context>> inits{
      std::make_shared<svc_test::map_context>()};
  std::vector<vela::callbacks::writer> init_writers(1);
  std::vector<recording_writer> draws(1), diagnostics(1);
  std::vector<recording_structured_writer> metrics(1);
  recording_logger logger;
  vela::callbacks::interrupt interrupt;
  const double delta = 0.8;

  // The driver's defaults: 1000 warm-up and 1000 kept draws.
  const int rc
      = c.dense
            ? vela::services::sample::hmc_nuts_dense_e_adapt(
                  *model, 1, inits, c.seed, 1, 2.0, 1000, 1000, 1, false, 0,
                  1.0, 0.0, 10, delta, 0.05, 0.75, 10, 75, 50, 25, interrupt,
                  logger, init_writers, draws, diagnostics, metrics)
            : vela::services::sample::hmc_nuts_diag_e_adapt(
                  *model, 1, inits, c.seed, 1, 2.0, 1000, 1000, 1, false, 0,
                  1.0, 0.0, 10, delta, 0.05, 0.75, 10, 75, 50, 25, interrupt,
                  logger, init_writers, draws, diagnostics, metrics);
  ASSERT_EQ(rc, return_code::OK);
  const auto& rows = draws[0].values;
  ASSERT_EQ(rows.size(), 1000u);

  const vela_test::pair_posterior truth(data.y, data.prior_mean,
                                        data.prior_std, data.y_std);
  double accept_sum = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(row[divergent_col], 0) << "divergent transition";
    accept_sum += row[accept_col];
  }
  for (std::size_t d = 0; d < c.dim; ++d) {
    std::vector<double> x;
    for (const auto& row : rows)
      x.push_back(row[theta_col + d]);
    const double sd = truth.sd[d];
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_mean(x),
                                           truth.mean[d],
                                           vela_test::mcse_mean(x))),
              4.0)
        << "mean of theta." << d + 1;
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_variance(x),
                                           sd * sd,
                                           vela_test::mcse_variance(x))),
              4.0)
        << "variance of theta." << d + 1;
  }
  // Dual averaging drives the warm-up's mean acceptance to delta, but the
  // sampling phase runs at exp(xbar), the geometric mean of the warm-up's
  // noisy step sizes, which lies below them (Jensen); a smaller step
  // accepts more, so the sampling mean sits above delta, by about 0.1 on
  // these targets. The band is that bias and the adaptation's noise, not a
  // Monte Carlo error (which is about 0.005 here).
  const double accept_mean = accept_sum / static_cast<double>(rows.size());
  EXPECT_GT(accept_mean, delta - 0.05);
  EXPECT_LT(accept_mean, delta + 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    PairModel, PosteriorTest,
    ::testing::Values(posterior_case{"diag_D2", 2, false, 20261227u},
                      posterior_case{"diag_D50", 50, false, 20261227u},
                      posterior_case{"dense_D2", 2, true, 20261227u}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
