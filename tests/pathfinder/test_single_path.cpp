// Single-path Pathfinder on the pair model, against its closed form, and on
// scripted models for the failure paths.

#include "../support/posterior_stats.hpp"
#include "path_fixture.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pathfinder_test::pair_model;
using pathfinder_test::path_run;
using pathfinder_test::path_settings;
using pathfinder_test::run_path;
using svc_test::pair_data;

struct exact_case {
  std::size_t D;
  double prior_std, y_std;
};

class FirstIterateIsExact : public ::testing::TestWithParam<exact_case> {};

// With equal scales the log density is an isotropic quadratic: the first
// line search lands on the mode, the diagonal update makes alpha the exact
// variance and the one pair keeps it, so q is the posterior and
// log p(theta, y) - log q(theta) = log p(y) for every draw. At D = 5 the
// approximation is the low-rank one (n > 2m).
TEST_P(FirstIterateIsExact, EveryRowRecoversTheLogEvidence) {
  const exact_case c = GetParam();
  pair_data data;
  for (std::size_t d = 0; d < c.D; ++d) {
    data.y.push_back(1.5 - 0.75 * d);
    data.prior_mean.push_back(0.25 * d);
    data.prior_std.push_back(c.prior_std);
    data.y_std.push_back(c.y_std);
  }
  const auto model = pair_model(data);
  const vela_test::pair_posterior post(data.y, data.prior_mean,
                                       data.prior_std, data.y_std);
  svc_test::map_context no_inits;
  const path_run r = run_path(*model, no_inits);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.csv.rows.size(), 100u);
  for (const auto& row : r.csv.rows)
    EXPECT_NEAR(row[1] - row[0], post.log_evidence,
                1e-8 * std::fabs(post.log_evidence));
}

INSTANTIATE_TEST_SUITE_P(PairModel, FirstIterateIsExact,
                         ::testing::Values(exact_case{1, 2.0, 0.5},
                                           exact_case{5, 1.5, 0.8}));

// At the exact mode the gradient is 0, the first step is the zero step and
// its pair has no curvature: the path keeps no pair and uses the diagonal
// approximation instead of dividing by s . y = 0.
TEST(SinglePath, StartAtTheExactModeSucceeds) {
  // Unit scales: the mode (prior_mean + y) / 2 is exact in binary.
  const pair_data data{{1.0, -1.0, 0.5}, {0.0, 0.0, 0.0}, {1, 1, 1},
                       {1, 1, 1}};
  const auto model = pair_model(data);
  svc_test::map_context at_mode;
  at_mode.add_r("theta", {0.5, -0.5, 0.25}, {3});
  const path_run r = run_path(*model, at_mode);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.csv.rows.size(), 100u);
  for (const auto& row : r.csv.rows)
    EXPECT_TRUE(std::isfinite(row[1] - row[0]));
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNanAndInfFlag>(r.json.c_str());
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(doc["1"]["history_size"].GetUint64(), 0u);
  EXPECT_TRUE(doc["1"]["pathfinder_success"].GetBool());
}

// At D = 100 with unequal scales (prior sd 1 to 2, data sd 1 and 1.25) the
// approximation is not exact: the ELBO
// is below log p(y), within 1 % of it, and the mean of 4000 draws is within
// 0.1 posterior standard deviations of the posterior mean per coordinate.
// The Monte Carlo error of each mean is about sd / sqrt(4000) = 0.016 sd
// (the approximation's variances are near the posterior's), so 0.1 sd
// leaves room for the approximation's own bias at 6 standard errors.
TEST(SinglePath, ApproximatesAHundredDimensionalPosterior) {
  pair_data data;
  for (int d = 0; d < 100; ++d) {
    data.y.push_back(std::sin(0.7 * d) * 2.0);
    data.prior_mean.push_back(std::cos(0.3 * d));
    data.prior_std.push_back(1.0 + 0.5 * (d % 3));
    data.y_std.push_back(1.0 + 0.25 * (d % 2));
  }
  const auto model = pair_model(data);
  const vela_test::pair_posterior post(data.y, data.prior_mean,
                                       data.prior_std, data.y_std);
  svc_test::map_context no_inits;
  path_settings s;
  s.num_draws = 4000;
  s.refresh = 1000;  // the best ELBO line, and few rows
  s.save = false;
  const path_run r = run_path(*model, no_inits, s);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.csv.rows.size(), 4000u);
  double elbo = std::numeric_limits<double>::quiet_NaN();
  for (const std::string& m : r.logger.at("info"))
    if (m.find("Best Iter: [") != std::string::npos)
      elbo = std::stod(m.substr(m.find("ELBO (") + 6));
  EXPECT_LT(elbo, post.log_evidence);
  EXPECT_GT(elbo, post.log_evidence - 0.01 * std::fabs(post.log_evidence));
  for (std::size_t d = 0; d < 100; ++d) {
    double mean = 0;
    for (const auto& row : r.csv.rows)
      mean += row[2 + d];
    mean /= static_cast<double>(r.csv.rows.size());
    EXPECT_LT(std::fabs(mean - post.mean[d]), 0.1 * post.sd[d]) << d;
  }
}

}  // namespace
