// The adaptive samplers: when they re-tune, what they end with, and that
// disengaged they are their base samplers.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/adapt_dense_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_static_hmc.hpp"
#include "vela/mcmc/adapt_unit_e_nuts.hpp"
#include "vela/mcmc/adapt_unit_e_static_hmc.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <cmath>
#include <vector>

namespace {

using model_t = vela::model::model_base;
using rng_t = boost::random::mixmax;

// The driver's defaults: mu = log(10 * 1), delta 0.8, gamma 0.05,
// kappa 0.75, t0 10; windows 75 / 50 / 25.
template <class S>
void configure(S& s, unsigned warmup, unsigned init, unsigned term,
               unsigned window) {
  s.get_step_adaptation().set_mu(std::log(10 * 1.0));
  s.get_step_adaptation().set_delta(0.8);
  s.get_step_adaptation().set_gamma(0.05);
  s.get_step_adaptation().set_kappa(0.75);
  s.get_step_adaptation().set_t0(10);
  vela::callbacks::logger logger;
  s.get_metric_adaptation().set_window_params(warmup, init, term, window,
                                              logger);
}

TEST(AdaptiveSamplers, DiagonalSamplerRetunesAtTheEndOfEachWindow) {
  auto model = mcmc_test::pair_model(mcmc_test::standard_normal_data(2));
  rng_t rng(0, 1, 11, 1);
  vela::mcmc::adapt_diag_e_nuts<model_t, rng_t> s(*model, rng);
  configure(s, 1000, 75, 50, 25);
  vela::callbacks::logger logger;
  s.engage_adaptation();
  s.z().q.setZero();
  s.init_stepsize(logger);
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(2), 0, 0);
  std::vector<int> restarts;
  Eigen::VectorXd metric = s.z().inv_e_metric_;
  std::vector<int> metric_changes;
  for (int i = 0; i < 1000; ++i) {
    cur = s.transition(cur, logger);
    // A restart leaves the dual averaging without updates.
    if (s.get_step_adaptation().get_counter() == 0) restarts.push_back(i);
    if (s.z().inv_e_metric_ != metric) {
      metric_changes.push_back(i);
      metric = s.z().inv_e_metric_;
    }
  }
  const std::vector<int> ends{99, 149, 249, 449, 949};
  EXPECT_EQ(restarts, ends);
  EXPECT_EQ(metric_changes, ends);

  // Disengaged: exp(xbar), in general not the last warm-up step size.
  const double x_bar = s.get_step_adaptation().get_x_bar();
  const double last = s.get_nominal_stepsize();
  s.disengage_adaptation();
  EXPECT_FALSE(s.adapting());
  EXPECT_EQ(s.get_nominal_stepsize(), std::exp(x_bar));
  EXPECT_NE(s.get_nominal_stepsize(), last);
  const Eigen::VectorXd adapted = s.z().inv_e_metric_;
  for (int i = 0; i < 10; ++i) cur = s.transition(cur, logger);
  EXPECT_EQ(s.z().inv_e_metric_, adapted);
  EXPECT_EQ(s.get_nominal_stepsize(), std::exp(x_bar));
}

TEST(AdaptiveSamplers, UnitSamplerNeverRestartsItsDualAveraging) {
  auto model = mcmc_test::pair_model(mcmc_test::standard_normal_data(2));
  rng_t rng(0, 1, 11, 2);
  vela::mcmc::adapt_unit_e_nuts<model_t, rng_t> s(*model, rng);
  vela::callbacks::logger logger;
  s.engage_adaptation();
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(2), 0, 0);
  for (int i = 0; i < 300; ++i) {
    cur = s.transition(cur, logger);
    ASSERT_EQ(s.get_step_adaptation().get_counter(), i + 1);
  }
}

TEST(AdaptiveSamplers, DisengagedTheyDrawExactlyAsTheirBase) {
  auto model = mcmc_test::pair_model(mcmc_test::standard_normal_data(3));
  rng_t rng_a(0, 1, 5, 5), rng_b(0, 1, 5, 5);
  vela::mcmc::adapt_dense_e_nuts<model_t, rng_t> adaptive(*model, rng_a);
  vela::mcmc::dense_e_nuts<model_t, rng_t> plain(*model, rng_b);
  adaptive.set_stepsize_jitter(0.2);
  plain.set_stepsize_jitter(0.2);
  vela::callbacks::logger logger;
  vela::mcmc::sample a(Eigen::VectorXd::Zero(3), 0, 0), b = a;
  for (int i = 0; i < 20; ++i) {
    a = adaptive.transition(a, logger);
    b = plain.transition(b, logger);
    ASSERT_EQ(a.cont_params(), b.cont_params()) << i;
    ASSERT_EQ(a.log_prob(), b.log_prob());
    ASSERT_EQ(a.accept_stat(), b.accept_stat());
  }
}

// A last window that closes fewer than five iterations before the end of
// warm-up would leave a new metric too few iterations to tune a step size
// for: that window collects nothing, so no step size is searched at its
// end, the metric of the window before it (or the initial one) stays, and
// adaptation ends at exp(xbar) of the dual averaging that ran with that
// metric over the last window and the iterations after it.
TEST(AdaptiveSamplers, WithoutTerminalBufferTheLastWindowTunesOnlyTheStepSize) {
  struct {
    unsigned warmup, init, term, window;
    std::vector<int> ends;  // of the windows that replace the metric
  } cases[] = {
      {1000, 75, 0, 25, {99, 149, 249, 449}},  // last window 450-999
      {100, 0, 0, 25, {24}},                   // windows 0-24 and 25-99
      {150, 75, 0, 75, {}},                    // one window, 75-149
      {1000, 75, 1, 25, {99, 149, 249, 449}},  // last window 450-998
      {1000, 75, 4, 25, {99, 149, 249, 449}},  // last window 450-995
      {1000, 75, 5, 25, {99, 149, 249, 449, 994}},  // five iterations after
      // Reduced to 3 + 20 + 2 iterations: the only window collects nothing.
      {25, 75, 50, 25, {}},
  };
  auto model = mcmc_test::pair_model(mcmc_test::standard_normal_data(2));
  for (const auto& c : cases) {
    rng_t rng(0, 1, 3, 1);
    vela::mcmc::adapt_diag_e_nuts<model_t, rng_t> s(*model, rng);
    configure(s, c.warmup, c.init, c.term, c.window);
    vela::callbacks::logger logger;
    s.engage_adaptation();
    s.z().q.setZero();
    s.init_stepsize(logger);
    vela::mcmc::sample cur(Eigen::VectorXd::Zero(2), 0, 0);
    std::vector<int> restarts, metric_changes;
    Eigen::VectorXd metric = s.z().inv_e_metric_;
    for (int i = 0; i < static_cast<int>(c.warmup); ++i) {
      cur = s.transition(cur, logger);
      if (s.get_step_adaptation().get_counter() == 0) restarts.push_back(i);
      if (s.z().inv_e_metric_ != metric) {
        metric_changes.push_back(i);
        metric = s.z().inv_e_metric_;
      }
    }
    EXPECT_EQ(restarts, c.ends) << c.warmup << " " << c.term;
    EXPECT_EQ(metric_changes, c.ends) << c.warmup << " " << c.term;
    const int last_restart = c.ends.empty() ? -1 : c.ends.back();
    EXPECT_EQ(s.get_step_adaptation().get_counter(),
              static_cast<int>(c.warmup) - 1 - last_restart);
    if (c.ends.empty()) {
      EXPECT_EQ(metric, Eigen::VectorXd::Ones(2));
    }
    const double x_bar = s.get_step_adaptation().get_x_bar();
    s.disengage_adaptation();
    EXPECT_EQ(s.get_nominal_stepsize(), std::exp(x_bar)) << c.warmup;
    EXPECT_EQ(s.z().inv_e_metric_, metric) << c.warmup;
  }
}

TEST(AdaptiveSamplers, StaticSamplersTieTheStepCountToTheStepSize) {
  auto model = mcmc_test::pair_model(mcmc_test::standard_normal_data(2));
  rng_t rng(0, 1, 3, 2);
  vela::callbacks::logger logger;
  vela::mcmc::adapt_unit_e_static_hmc<model_t, rng_t> u(*model, rng);
  u.set_nominal_stepsize_and_T(0.1, 1);
  u.engage_adaptation();
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(2), 0, 0);
  for (int i = 0; i < 30; ++i) {
    cur = u.transition(cur, logger);
    const int L = static_cast<int>(1 / u.get_nominal_stepsize());
    ASSERT_EQ(u.get_L(), L < 1 ? 1 : L);
  }
  u.disengage_adaptation();
  const int L = static_cast<int>(1 / u.get_nominal_stepsize());
  EXPECT_EQ(u.get_nominal_stepsize(),
            std::exp(u.get_step_adaptation().get_x_bar()));
  EXPECT_EQ(u.get_L(), L < 1 ? 1 : L);

  vela::mcmc::adapt_diag_e_static_hmc<model_t, rng_t> d(*model, rng);
  d.set_nominal_stepsize_and_T(0.1, 1);
  configure(d, 100, 10, 10, 20);
  d.engage_adaptation();
  for (int i = 0; i < 100; ++i) {
    cur = d.transition(cur, logger);
    const int Ld = static_cast<int>(1 / d.get_nominal_stepsize());
    ASSERT_EQ(d.get_L(), Ld < 1 ? 1 : Ld) << i;
  }
}

}  // namespace
