// Pareto-smoothed importance weights.

#include "../model/data/svc_test_models.hpp"
#include "vela/services/psis/psis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

namespace psis = vela::services::psis;
using svc_test::recording_logger;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Generalized Pareto quantile sigma/k ((1 - p)^(-k) - 1).
double gpd_quantile(double p, double sigma, double k) {
  return sigma / k * (std::pow(1.0 - p, -k) - 1.0);
}

// The generalized Pareto log-likelihood of exceedances x.
double gpd_loglik(const Eigen::ArrayXd& x, double sigma, double k) {
  return -x.size() * std::log(sigma)
         - (1.0 / k + 1.0) * (1.0 + k * x / sigma).log().sum();
}

// Log weights whose M largest, over a cutoff at 0, are exact generalized
// Pareto quantiles on the weight scale, with a body of S - M - 1 values
// below the cutoff.
Eigen::ArrayXd gpd_tailed_log_weights(int S, int M, double sigma, double k) {
  Eigen::ArrayXd lw(S);
  const int body = S - M - 1;
  for (int i = 0; i < body; ++i)
    lw(i) = std::log(0.01 + 0.98 * i / body);
  lw(body) = 0.0;
  for (int i = 0; i < M; ++i)
    lw(body + 1 + i)
        = std::log(1.0 + gpd_quantile((i + 0.5) / M, sigma, k));
  return lw;
}

TEST(LargestNElements, KeepsTheLargestInAscendingOrderWithPositions) {
  Eigen::ArrayXd x(4);
  x << 3, 1, 2, 3;
  const auto r = psis::internal::largest_n_elements(x, 2);
  // The later 3 replaces the kept 2 and goes before the earlier 3.
  EXPECT_EQ(r.first(0), 3);
  EXPECT_EQ(r.first(1), 3);
  EXPECT_EQ(r.second(0), 3);
  EXPECT_EQ(r.second(1), 0);

  Eigen::ArrayXd y(8);
  y << 0.5, 7, -1, 4, nan, 9, 4, 2;
  const auto s = psis::internal::largest_n_elements(y, 3);
  EXPECT_EQ(s.first(0), 4);
  EXPECT_EQ(s.second(0), 6);
  EXPECT_EQ(s.first(1), 7);
  EXPECT_EQ(s.second(1), 1);
  EXPECT_EQ(s.first(2), 9);
  EXPECT_EQ(s.second(2), 5);
}

// The profile log-likelihood at theta is the generalized Pareto
// log-likelihood at the shape that maximises it for sigma = -k / theta.
TEST(ProfileLoglikelihood, IsTheMaximisedPareToLikelihoodPerObservation) {
  Eigen::ArrayXd x(6);
  x << 0.1, 0.3, 0.35, 0.8, 1.9, 4.0;
  Eigen::ArrayXd theta(3);
  theta << -0.4, -0.1, 0.2;
  const Eigen::ArrayXd profile
      = psis::internal::profile_loglikelihood(theta, x);
  for (int j = 0; j < 3; ++j) {
    const double k = (1.0 - theta(j) * x).log().mean();
    const double at_max = gpd_loglik(x, -k / theta(j), k);
    EXPECT_NEAR(profile(j) * x.size(), at_max, 1e-12);
    for (double dk : {-0.05, 0.05})
      EXPECT_LT(gpd_loglik(x, -(k + dk) / theta(j), k + dk), at_max);
  }
}

// On the exact quantiles of GPD(sigma = 2, k = 0.3) the fit recovers both;
// the prior moves k by (5 - 10 k) / (N + 10) = 0.002 for N = 1000.
TEST(Gpdfit, RecoversScaleAndShapeOfAKnownSample) {
  constexpr int N = 1000;
  Eigen::ArrayXd x(N);
  for (int i = 0; i < N; ++i)
    x(i) = gpd_quantile((i + 0.5) / N, 2.0, 0.3);
  const auto fit = psis::internal::gpdfit(x, 30);
  EXPECT_NEAR(fit.second, 0.3, 0.02);
  EXPECT_NEAR(fit.first, 2.0, 0.1);
}

// A tail that already is a generalized Pareto sample comes back nearly
// unchanged; the body keeps exp(lw) exactly and the maximum stays 1.
TEST(PsisWeights, SmoothingAParetoTailNearlyKeepsIt) {
  constexpr int S = 4000;
  constexpr int M = 189;  // trunc(min(3 sqrt(S), 0.2 S))
  const Eigen::ArrayXd lw = gpd_tailed_log_weights(S, M, 0.5, 0.3);
  const Eigen::ArrayXd r = lw + 5.0;  // the shift cancels
  recording_logger logger;
  const Eigen::ArrayXd w = psis::psis_weights(r, M, logger);
  EXPECT_TRUE(logger.entries.empty());
  const double top = lw.maxCoeff();
  for (int i = 0; i < S - M; ++i)
    EXPECT_NEAR(w(i) / std::exp(lw(i) - top), 1.0, 1e-13);
  for (int i = S - M; i < S; ++i)
    EXPECT_NEAR(w(i) / std::exp(lw(i) - top), 1.0, 0.1) << i;
  EXPECT_LE(w.maxCoeff(), 1.0);

  const Eigen::ArrayXd tail = (lw - top).tail(M);
  const auto smoothed = psis::internal::psis_smooth_tail(tail, -top);
  EXPECT_TRUE(smoothed.fitted);
  EXPECT_NEAR(smoothed.k, 0.3, 0.05);
}

// Tail lengths 0 to 4 are not smoothed: exp(r - max r), capped at 1.
TEST(PsisWeights, ShortTailsAreNotSmoothed) {
  Eigen::ArrayXd r(8);
  r << -1.0, 2.0, 0.5, -30.0, 1.0, 2.0, -2.0, 0.0;
  for (int M = 0; M <= 4; ++M) {
    recording_logger logger;
    const Eigen::ArrayXd w = psis::psis_weights(r, M, logger);
    EXPECT_TRUE(logger.entries.empty());
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(w(i), std::exp(r(i) - 2.0));
  }
}

// Equal ratios leave nothing to fit: the spread warning, every weight 1.
TEST(PsisWeights, EqualRatiosWarnAboutTheSpread) {
  const Eigen::ArrayXd r = Eigen::ArrayXd::Constant(100, -3.25);
  recording_logger logger;
  const Eigen::ArrayXd w = psis::psis_weights(r, 20, logger);
  EXPECT_TRUE((w == 1.0).all());
  ASSERT_EQ(logger.at("warn").size(), 1u);
  EXPECT_EQ(logger.at("warn")[0],
            "In PSIS Weight Calculation: Difference between the tails is "
            "0.000000 which is too small for estimating the generalized "
            "pareto values. Returning non-pareto smoothed weights.");
}

// A heavy tail (k near 1) is smoothed and reported with two digits.
TEST(PsisWeights, LargeShapeIsReported) {
  const Eigen::ArrayXd lw = gpd_tailed_log_weights(4000, 189, 1.0, 1.0);
  recording_logger logger;
  psis::psis_weights(lw, 189, logger);
  ASSERT_EQ(logger.at("warn").size(), 1u);
  const std::string m = logger.at("warn")[0];
  const std::string head = "Pareto k value (";
  const std::string rest
      = ") is greater than 0.7. Importance resampling was not able to "
        "improve the approximation, which may indicate that the "
        "approximation itself is poor.";
  ASSERT_EQ(m.substr(0, head.size()), head);
  const std::size_t close = m.find(')');
  EXPECT_EQ(m.substr(close), rest);
  const std::string k = m.substr(head.size(), close - head.size());
  EXPECT_LE(k.size(), 4u);  // two significant digits
  EXPECT_NEAR(std::stod(k), 1.0, 0.1);
}

// A NaN ratio (a draw the model could not evaluate) gets weight 0 and no
// say in the maximum, the tail or the smoothing of the others.
TEST(PsisWeights, NaNRatioGetsWeightZero) {
  Eigen::ArrayXd r(8);
  r << nan, -1.0, 2.0, nan, 0.5, -3.0, 1.0, 0.0;
  recording_logger logger;
  const Eigen::ArrayXd w = psis::psis_weights(r, 3, logger);
  EXPECT_EQ(w(0), 0.0);
  EXPECT_EQ(w(3), 0.0);
  EXPECT_EQ(w(2), 1.0);
  EXPECT_EQ(w(1), std::exp(-3.0));

  const Eigen::ArrayXd lw = gpd_tailed_log_weights(4000, 189, 0.5, 0.3);
  Eigen::ArrayXd with_nan = lw;
  with_nan(0) = with_nan(1) = with_nan(3999 - 5) = nan;
  Eigen::ArrayXd without = lw;
  without(0) = without(1) = without(3999 - 5)
      = -std::numeric_limits<double>::infinity();
  recording_logger a, b;
  const Eigen::ArrayXd w_nan = psis::psis_weights(with_nan, 189, a);
  const Eigen::ArrayXd w_inf = psis::psis_weights(without, 189, b);
  EXPECT_TRUE((w_nan == w_inf).all());
  EXPECT_EQ(w_nan(0), 0.0);
  EXPECT_EQ(w_nan(3999 - 5), 0.0);
  EXPECT_TRUE(w_nan.allFinite());
}

// When the lower-quartile exceedance is 0 (here most of the tail ties the
// cutoff, or lies so far below the best draws that its weights underflow)
// the fit is undefined: a warning, and the weights unsmoothed, so the best
// draws keep weight 1 instead of becoming NaN.
TEST(PsisWeights, ZeroQuartileExceedanceSkipsSmoothing) {
  struct tie_case {
    double low;
    double best;
  };
  for (const tie_case c : {tie_case{-1000.0, 0.0}, tie_case{-2.0, 0.0}}) {
    Eigen::ArrayXd r = Eigen::ArrayXd::Constant(200, c.low);
    r.head(5).setConstant(c.best);
    r(7) = c.best - 0.5;
    recording_logger logger;
    const Eigen::ArrayXd w = psis::psis_weights(r, 40, logger);
    ASSERT_EQ(logger.at("warn").size(), 1u);
    EXPECT_EQ(logger.at("warn")[0].rfind(
                  "In PSIS Weight Calculation: The generalized pareto fit of "
                  "the tails failed",
                  0),
              0u)
        << logger.at("warn")[0];
    EXPECT_TRUE(w.allFinite());
    EXPECT_TRUE((w.head(5) == 1.0).all());
    EXPECT_EQ(w(7), std::exp(-0.5));
    EXPECT_EQ(w(100), std::exp(c.low - c.best));
  }
}

}  // namespace
