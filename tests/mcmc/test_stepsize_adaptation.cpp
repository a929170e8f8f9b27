// Dual averaging of the step size and the adapter switch.

#include "vela/mcmc/stepsize_adapter.hpp"
#include "vela/mcmc/stepsize_adaptation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vela::mcmc::stepsize_adaptation;

// The worked numbers below rest on these settings: mu is log 10, a new statistic gets the weight 1
// / (c + 10), and a value s moves x away from mu by 20 s sqrt(c).
stepsize_adaptation example() {
  stepsize_adaptation a;
  a.set_mu(std::log(10 * 1.0));
  a.set_delta(0.8);
  a.set_gamma(0.05);
  a.set_kappa(0.75);
  a.set_t0(10);
  return a;
}

TEST(StepsizeAdaptation, FirstTwoUpdatesOfTheWorkedExample) {
  // By hand: c = 1, eta = 1/11, s = (0.8 - 0.9) / 11, x = log 10 - s / 0.05,
  // xbar = x; then c = 2, eta = 1/12, s = (11/12) s + (0.8 - 0.3) / 12,
  // x = log 10 - s sqrt(2) / 0.05, w = 2^-0.75, xbar = (1 - w) x1 + w x2.
  stepsize_adaptation a = example();
  double eps = 1;
  a.learn_stepsize(eps, 0.9);
  // A statistic above the target 0.8 makes s negative, so x rises above mu and the step size grows
  // past 10.
  const double s1 = -0.1 / 11;
  const double x1 = std::log(10.0) - s1 / 0.05;
  EXPECT_NEAR(x1, 2.4844032748, 1e-10);
  EXPECT_NEAR(eps, std::exp(x1), 1e-13);
  EXPECT_NEAR(eps, 11.99396, 1e-5);
  EXPECT_NEAR(a.get_x_bar(), x1, 1e-15);

  a.learn_stepsize(eps, 0.3);
  const double s2 = (11.0 / 12) * s1 + 0.5 / 12;
  const double x2 = std::log(10.0) - s2 * std::sqrt(2.0) / 0.05;
  const double w = std::pow(2.0, -0.75);
  EXPECT_NEAR(s2, 0.0333333333, 1e-10);
  EXPECT_NEAR(x2, 1.3597760514, 1e-10);
  EXPECT_NEAR(eps, 3.8953208, 1e-7);
  // With w about 0.595 the average 1.816 lies between 2.484 and 1.360, nearer the newer value.
  EXPECT_NEAR(a.get_x_bar(), (1 - w) * x1 + w * x2, 1e-14);
  EXPECT_NEAR(a.get_x_bar(), 1.8156959269, 1e-10);
  EXPECT_NEAR(std::exp(a.get_x_bar()), 6.1453514, 1e-7);
}

TEST(StepsizeAdaptation, StatisticsAboveOneCountAsOne) {
  stepsize_adaptation a = example(), b = example();
  double ea = 1, eb = 1;
  a.learn_stepsize(ea, 1);
  b.learn_stepsize(eb, 3);
  // Equality is exact because 3 is cut to 1 before it enters the update, so both objects do the
  // same arithmetic.
  EXPECT_EQ(ea, eb);
  EXPECT_EQ(a.get_x_bar(), b.get_x_bar());
}

TEST(StepsizeAdaptation, ConditionalSettersIgnoreOutOfRangeValues) {
  stepsize_adaptation a;
  // The accepted range is open at both ends and NaN is ignored too, so the default 0.5 must
  // survive all four calls.
  for (double d : {1.0, 0.0, -0.5, std::nan("")}) a.set_delta(d);
  EXPECT_EQ(a.get_delta(), 0.5);
  a.set_delta(0.999);
  EXPECT_EQ(a.get_delta(), 0.999);
  for (double v : {0.0, -1.0, std::nan("")}) {
    a.set_gamma(v);
    a.set_kappa(v);
    a.set_t0(v);
  }
  EXPECT_EQ(a.get_gamma(), 0.05);
  EXPECT_EQ(a.get_kappa(), 0.75);
  EXPECT_EQ(a.get_t0(), 10);
  // Unlike the other setters, this one has no range check and stores even NaN.
  a.set_mu(std::nan(""));
  EXPECT_TRUE(std::isnan(a.get_mu()));
}

TEST(StepsizeAdaptation, RestartForgetsTheHistoryButNotTheSettings) {
  stepsize_adaptation a = example();
  double eps = 1;
  a.learn_stepsize(eps, 0.9);
  a.learn_stepsize(eps, 0.3);
  a.restart();
  EXPECT_EQ(a.get_counter(), 0);
  EXPECT_EQ(a.get_x_bar(), 0);
  EXPECT_EQ(a.get_delta(), 0.8);
  EXPECT_EQ(a.get_mu(), std::log(10.0));
  // The next update is a first update again: w = 1, so xbar = x.
  stepsize_adaptation fresh = example();
  double e1 = 1, e2 = 1;
  a.learn_stepsize(e1, 0.9);
  fresh.learn_stepsize(e2, 0.9);
  // Exact equality also shows that the running value s was cleared, since a leftover would shift
  // x.
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(a.get_x_bar(), fresh.get_x_bar());
}

TEST(StepsizeAdaptation, CompletingWithoutAnUpdateKeepsTheStepSize) {
  stepsize_adaptation a = example();
  // With no update x_bar is still 0, and exp(0) would set the step size to 1, so the argument
  // comes back instead.
  EXPECT_EQ(a.complete_adaptation(0.003), 0.003);
  double eps = 1;
  a.learn_stepsize(eps, 0.9);
  EXPECT_EQ(a.complete_adaptation(0.003), std::exp(a.get_x_bar()));
}

TEST(StepsizeAdapter, EngageAndDisengageOnlyFlipTheFlag) {
  vela::mcmc::stepsize_adapter adapter;
  EXPECT_FALSE(adapter.adapting());
  adapter.engage_adaptation();
  EXPECT_TRUE(adapter.adapting());
  adapter.disengage_adaptation();
  EXPECT_FALSE(adapter.adapting());
  EXPECT_EQ(adapter.get_step_adaptation().get_counter(), 0);
}

}  // namespace
