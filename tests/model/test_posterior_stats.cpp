// The test support's estimators, checked on sequences whose answers are
// known in closed form, so that the sampler tests built on them are sound.

#include "tests/support/posterior_stats.hpp"

#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<double> ar1(double phi, int n, unsigned seed) {
  boost::random::mixmax rng(seed);
  boost::random::normal_distribution<double> z;
  std::vector<double> x(n);
  double v = z(rng) / std::sqrt(1 - phi * phi);
  for (int i = 0; i < n; ++i) {
    v = phi * v + z(rng);
    x[i] = v;
  }
  return x;
}

}  // namespace

TEST(PosteriorStats, PairPosteriorMatchesHandComputedNormals) {
  // prior N(0, 2^2), y = 1 with sd 1: precision 1/4 + 1 = 5/4, mean 0.8.
  vela_test::pair_posterior p({1.0, -0.5}, {0.0, 1.0}, {2.0, 0.5}, {1.0, 1.0});
  EXPECT_DOUBLE_EQ(p.mean[0], 0.8);
  EXPECT_DOUBLE_EQ(p.sd[0], std::sqrt(0.8));
  // second coordinate: precision 4 + 1 = 5, mean (4 - 0.5) / 5 = 0.7.
  EXPECT_DOUBLE_EQ(p.mean[1], 0.7);
  EXPECT_DOUBLE_EQ(p.sd[1], std::sqrt(0.2));
  // y_1 ~ N(0, 5), y_2 ~ N(1, 1.25).
  const double expected = -0.5 * (std::log(2 * M_PI * 5) + 1.0 / 5) -
                          0.5 * (std::log(2 * M_PI * 1.25) + 2.25 / 1.25);
  EXPECT_NEAR(p.log_evidence, expected, 1e-13);
}

TEST(PosteriorStats, GeyerEssMatchesAr1Theory) {
  // For AR(1) with coefficient phi the integrated autocorrelation time is
  // (1 + phi) / (1 - phi). The estimate's relative error at n = 20000 is a
  // few percent; 15 % leaves room without hiding a factor-of-two fault.
  struct { double phi; } cases[] = {{0.0}, {0.5}, {0.9}, {-0.3}};
  const int n = 20000;
  for (auto c : cases) {
    const double expected = n * (1 - c.phi) / (1 + c.phi);
    const double ess = vela_test::ess_geyer(ar1(c.phi, n, 7));
    EXPECT_NEAR(ess / expected, 1.0, 0.15) << "phi " << c.phi;
  }
}

TEST(PosteriorStats, ConstantChainHasFullSampleSize) {
  EXPECT_EQ(vela_test::ess_geyer(std::vector<double>(100, 3.0)), 100.0);
}
