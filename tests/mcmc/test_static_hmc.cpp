// Static HMC: the number of steps, the Metropolis test and its columns.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/mcmc/unit_e_static_hmc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mcmc_test::scripted_rng;
using model_t = svc_test::scripted_model;
using static_t = vela::mcmc::unit_e_static_hmc<model_t, scripted_rng>;

TEST(StaticHmc, StepCountIsTheTruncatedQuotientAtLeastOne) {
  auto model = mcmc_test::standard_normal_model(1);
  scripted_rng rng;
  struct {
    double T, eps;
    int L;
  } cases[] = {
      {1, 0.3, 3},
      {1, 2, 1},
      {0.3, 0.1, 2},  // 0.3 / 0.1 = 2.9999999999999996
      {1, 0.1, 10},   // 1 / 0.1 = 10 exactly
      {1, 1e-12, std::numeric_limits<int>::max()},  // beyond int: capped
  };
  for (const auto& c : cases) {
    static_t s(model, rng);
    s.set_nominal_stepsize_and_T(c.eps, c.T);
    EXPECT_EQ(s.get_L(), c.L) << c.T << " / " << c.eps;
    EXPECT_EQ(s.get_T(), c.T);
    EXPECT_EQ(s.get_nominal_stepsize(), c.eps);
  }
  static_t s(model, rng);
  s.set_nominal_stepsize_and_T(0.25, 1);
  s.set_nominal_stepsize(0);
  s.set_nominal_stepsize(-1);
  s.set_nominal_stepsize_and_T(0.5, 0);
  s.set_nominal_stepsize_and_T(-0.5, 2);
  EXPECT_EQ(s.get_nominal_stepsize(), 0.25);
  EXPECT_EQ(s.get_L(), 4);
  EXPECT_EQ(s.get_T(), 1);
  s.set_nominal_stepsize(0.3);
  EXPECT_EQ(s.get_L(), 3);
}

TEST(StaticHmc, LowerEndEnergyIsAcceptedWithoutAUniform) {
  // From (2, 0) one step of 0.1 gives q = 1.99, p = -0.1995 and
  // H = 1.99995 < 2: accepted, statistic exactly 1, and the script of one
  // momentum draw is all that is used.
  auto model = mcmc_test::standard_normal_model(1);
  scripted_rng rng;
  rng.normal(0.0);
  static_t s(model, rng);
  s.set_nominal_stepsize_and_T(0.1, 0.1);
  ASSERT_EQ(s.get_L(), 1);
  vela::callbacks::logger logger;
  Eigen::VectorXd q0(1);
  q0 << 2;
  vela::mcmc::sample s0(q0, 0, 0);
  const vela::mcmc::sample out = s.transition(s0, logger);
  EXPECT_EQ(rng.used(), 1u);
  EXPECT_DOUBLE_EQ(out.cont_params(0), 1.99);
  EXPECT_EQ(out.accept_stat(), 1);
  EXPECT_DOUBLE_EQ(s.energy(), 0.5 * (0.1995 * 0.1995 + 1.99 * 1.99));
}

TEST(StaticHmc, HigherEndEnergyIsRejectedByALargeUniform) {
  auto model = mcmc_test::standard_normal_model(1);
  scripted_rng rng;
  rng.normal(1.0).uniform(0.999);
  static_t s(model, rng);
  s.set_nominal_stepsize_and_T(1.5, 3);  // two steps of 1.5
  vela::callbacks::logger logger;
  Eigen::VectorXd q0(1);
  q0 << 0.5;
  vela::mcmc::sample s0(q0, 0, 0);
  const vela::mcmc::sample out = s.transition(s0, logger);
  EXPECT_EQ(rng.used(), 2u);
  EXPECT_EQ(out.cont_params(0), 0.5);
  EXPECT_EQ(out.log_prob(), -0.125);
  // By hand: the two leapfrog steps of the oscillator.
  double q = 0.5, p = scripted_rng::normal_value(1.0);
  const double H0 = 0.5 * (p * p + q * q);
  for (int i = 0; i < 2; ++i) {
    p -= 0.75 * q;
    q += 1.5 * p;
    p -= 0.75 * q;
  }
  const double a = std::exp(H0 - 0.5 * (p * p + q * q));
  ASSERT_LT(a, 0.999);
  EXPECT_NEAR(out.accept_stat(), a, 1e-14);
  EXPECT_DOUBLE_EQ(s.energy(), H0);
}

TEST(StaticHmc, TrajectoryThroughARefusedPositionIsJudgedByItsEnd) {
  // The model refuses 1 < q < 1.5 and is V = q^2/2 elsewhere. From q = 0
  // with p = 2 (about), ten steps of 0.3 cross the gap twice (steps 2 and
  // 9) and end at q = 0.90 with H = 1.48 < H0 = 2: accepted without a
  // uniform, although the energy was infinite twice on the way.
  svc_test::scripted_model model(
      1,
      [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
         std::ostream*) -> double {
        if (x[0] > 1 && x[0] < 1.5) throw std::domain_error("gap");
        if (g) (*g)[0] = -x[0];
        return -0.5 * x[0] * x[0];
      });
  scripted_rng rng;
  rng.normal(2.0);
  static_t s(model, rng);
  s.set_nominal_stepsize_and_T(0.3, 3);
  ASSERT_EQ(s.get_L(), 10);
  svc_test::recording_logger logger;
  vela::mcmc::sample s0(Eigen::VectorXd::Zero(1), 0, 0);
  const vela::mcmc::sample out = s.transition(s0, logger);

  // By hand: a refused position keeps minus the previous gradient.
  const double p0 = scripted_rng::normal_value(2.0);
  double q = 0, p = p0, g = 0;
  int refusals = 0;
  for (int i = 0; i < 10; ++i) {
    p -= 0.15 * g;
    q += 0.3 * p;
    if (q > 1 && q < 1.5) {
      ++refusals;
      g = -g;
    } else {
      g = q;
    }
    p -= 0.15 * g;
  }
  ASSERT_EQ(refusals, 2);
  ASSERT_LT(0.5 * (p * p + q * q), 0.5 * p0 * p0);
  EXPECT_EQ(rng.used(), 1u);
  EXPECT_NEAR(out.cont_params(0), q, 1e-12);
  EXPECT_EQ(out.accept_stat(), 1);
  EXPECT_EQ(logger.at("error").size(), 10u);
}

TEST(StaticHmc, ColumnsReportTheConfiguredIntegrationTime) {
  auto model = mcmc_test::standard_normal_model(1);
  boost::random::mixmax rng(0, 1, 2, 3);
  vela::mcmc::diag_e_static_hmc<model_t, boost::random::mixmax> s(model, rng);
  s.set_nominal_stepsize_and_T(0.2, 1);
  s.set_stepsize_jitter(0.5);
  vela::callbacks::logger logger;
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(1), 0, 0);
  std::vector<std::string> names;
  s.get_sampler_param_names(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"stepsize__", "int_time__", "energy__"}));
  for (int i = 0; i < 3; ++i) {
    cur = s.transition(cur, logger);
    std::vector<double> values;
    s.get_sampler_params(values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], s.get_current_stepsize());
    EXPECT_NE(values[0], 0.2);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], s.energy());
  }
}

}  // namespace
