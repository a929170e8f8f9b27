// The HMC base: settings, jitter, the first step-size search and the
// sampler-state output, seen through the NUTS sampler.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/diag_e_nuts.hpp"
#include "vela/mcmc/unit_e_nuts.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <cmath>
#include <stdexcept>

namespace {

using mcmc_test::scripted_rng;
using model_t = svc_test::scripted_model;

TEST(BaseHmc, SettersKeepOnlyValidValues) {
  auto model = mcmc_test::standard_normal_model(1);
  boost::random::mixmax rng(0, 1, 2, 3);
  vela::mcmc::unit_e_nuts<model_t, boost::random::mixmax> s(model, rng);
  EXPECT_EQ(s.get_nominal_stepsize(), 0.1);
  EXPECT_EQ(s.get_stepsize_jitter(), 0);
  for (double bad : {0.0, -1.0, std::nan("")}) s.set_nominal_stepsize(bad);
  EXPECT_EQ(s.get_nominal_stepsize(), 0.1);
  s.set_nominal_stepsize(0.25);
  EXPECT_EQ(s.get_nominal_stepsize(), 0.25);
  for (double bad : {0.0, 1.0, -0.5, 2.0, std::nan("")})
    s.set_stepsize_jitter(bad);
  EXPECT_EQ(s.get_stepsize_jitter(), 0);
  s.set_stepsize_jitter(0.3);
  EXPECT_EQ(s.get_stepsize_jitter(), 0.3);
  s.set_stepsize_jitter(1);
  EXPECT_EQ(s.get_stepsize_jitter(), 0.3);
}

TEST(BaseHmc, JitterDrawsOneUniformAndScalesTheNominalStep) {
  auto model = mcmc_test::standard_normal_model(1);
  scripted_rng rng;
  rng.uniform(0.75);
  vela::mcmc::unit_e_nuts<model_t, scripted_rng> s(model, rng);
  s.set_nominal_stepsize(0.2);
  s.set_stepsize_jitter(0.5);
  s.sample_stepsize();
  EXPECT_DOUBLE_EQ(s.get_current_stepsize(), 0.25);  // 0.2 * (1 + 0.5 * 0.5)
  EXPECT_EQ(rng.used(), 1u);

  scripted_rng none;
  vela::mcmc::unit_e_nuts<model_t, scripted_rng> t(model, none);
  t.set_nominal_stepsize(0.2);
  t.sample_stepsize();
  EXPECT_EQ(t.get_current_stepsize(), 0.2);
  EXPECT_EQ(none.used(), 0u);
}

// On V = q^2 / 2 from q = 0 with momentum p, one leapfrog step of size e
// gives p1 = p (1 - e^2 / 2), q1 = e p, so H1 - H0 = p^2 e^4 / 8: the search
// moves the step until p^2 e^4 / 8 crosses -log 0.8 = 0.2231..., that is
// e = 1.1559 for p = 1.
TEST(InitStepsize, DoublesOrHalvesToTheKnownCrossingOnAGaussian) {
  struct {
    double start;
    double expected;
    int trials;  // momentum draws: the direction trial and the loop's
  } cases[] = {
      {0.1, 1.6, 6},   // 0.1 0.2 0.4 0.8 pass, 1.6 fails
      {10, 0.625, 6},  // 10 5 2.5 1.25 pass (halving), 0.625 fails
      {1.1, 2.2, 3},   // 1.1 passes, 2.2 fails
      {1.2, 0.6, 3},   // 1.2 passes (halving), 0.6 fails
  };
  auto model = mcmc_test::standard_normal_model(1);
  for (const auto& c : cases) {
    scripted_rng rng;
    for (int i = 0; i < c.trials; ++i) rng.normal(1.0);
    vela::mcmc::unit_e_nuts<model_t, scripted_rng> s(model, rng);
    s.set_nominal_stepsize(c.start);
    s.z().q << 0;
    s.z().p << 0.25;
    s.z().g << 7;
    s.z().V = 3;
    vela::callbacks::logger logger;
    s.init_stepsize(logger);
    EXPECT_DOUBLE_EQ(s.get_nominal_stepsize(), c.expected) << c.start;
    EXPECT_EQ(rng.used(), rng.size()) << c.start;
    // The point is restored.
    EXPECT_EQ(s.z().q(0), 0);
    EXPECT_EQ(s.z().p(0), 0.25);
    EXPECT_EQ(s.z().g(0), 7);
    EXPECT_EQ(s.z().V, 3);
  }
}

TEST(InitStepsize, SkipsTheSearchForUnusableStepSizesAndEmptyModels) {
  auto model = mcmc_test::standard_normal_model(1);
  vela::callbacks::logger logger;
  {
    // Above 1e7 there is nothing to search from.
    scripted_rng rng;
    vela::mcmc::unit_e_nuts<model_t, scripted_rng> s(model, rng);
    s.set_nominal_stepsize(2e7);
    s.z().q << 0;
    s.init_stepsize(logger);
    EXPECT_EQ(s.get_nominal_stepsize(), 2e7);
    EXPECT_EQ(rng.used(), 0u);
  }
  auto empty = mcmc_test::standard_normal_model(0);
  scripted_rng rng;
  vela::mcmc::unit_e_nuts<model_t, scripted_rng> s(empty, rng);
  s.init_stepsize(logger);
  EXPECT_TRUE(std::isnan(s.get_nominal_stepsize()));
  // A NaN step size is then left alone.
  s.init_stepsize(logger);
  EXPECT_TRUE(std::isnan(s.get_nominal_stepsize()));
  EXPECT_EQ(rng.used(), 0u);
}

TEST(InitStepsize, ReportsAnImproperAndADiscontinuousPosterior) {
  vela::callbacks::logger logger;
  boost::random::mixmax rng(0, 1, 2, 3);
  // A flat density: every step keeps the energy, so the step doubles on.
  svc_test::scripted_model flat(1, [](const std::vector<double>&, bool, bool,
                                      std::vector<double>* g, std::ostream*) {
    if (g) (*g)[0] = 0;
    return 0.0;
  });
  vela::mcmc::unit_e_nuts<model_t, boost::random::mixmax> s(flat, rng);
  s.z().q << 0;
  try {
    s.init_stepsize(logger);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Posterior is improper. Please check your model.");
  }
  // A density that refuses every position but the start: every step has
  // infinite energy, so the step halves down to 0 (through the subnormal
  // numbers, where a momentum of 1 still moves q off the spike).
  scripted_rng ones;
  for (int i = 0; i < 1200; ++i) ones.normal(1.0);
  svc_test::scripted_model spike(1, [](const std::vector<double>& x, bool, bool,
                                       std::vector<double>* g, std::ostream*) {
    if (x[0] != 0) throw std::domain_error("off the spike");
    if (g) (*g)[0] = 0;
    return 0.0;
  });
  vela::mcmc::unit_e_nuts<model_t, scripted_rng> t(spike, ones);
  t.z().q << 0;
  try {
    t.init_stepsize(logger);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "No acceptably small step size could be found. Perhaps the "
                 "posterior is not continuous?");
  }
}

TEST(BaseHmc, SamplerStateAsTextAndAsRecord) {
  auto model = mcmc_test::standard_normal_model(2);
  boost::random::mixmax rng(0, 1, 2, 3);
  vela::mcmc::unit_e_nuts<model_t, boost::random::mixmax> unit(model, rng);
  unit.set_nominal_stepsize(0.5);
  svc_test::recording_writer w;
  unit.write_sampler_state(w);
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "message:Step size = 0.5",
                         "message:No free parameters for unit metric"}));
  mcmc_test::recording_structured_writer sw;
  unit.write_sampler_state_struct(sw);
  EXPECT_EQ(sw.calls, (std::vector<std::string>{"begin", "stepsize=0.500000",
                                                "metric_type=\"unit_e\"",
                                                "inv_metric=vector", "end"}));
  EXPECT_EQ(sw.vectors.at(0), Eigen::VectorXd::Ones(2));

  vela::mcmc::diag_e_nuts<model_t, boost::random::mixmax> diag(model, rng);
  diag.set_nominal_stepsize(0.5);
  diag.z().inv_e_metric_ << 2, 3;
  mcmc_test::recording_structured_writer dw;
  diag.write_sampler_state_struct(dw);
  EXPECT_EQ(dw.calls, (std::vector<std::string>{"begin", "stepsize=0.500000",
                                                "metric_type=\"diag_e\"",
                                                "inv_metric=vector", "end"}));
  EXPECT_EQ(dw.vectors.at(0), Eigen::Vector2d(2, 3));

  vela::mcmc::dense_e_nuts<model_t, boost::random::mixmax> dense(model, rng);
  dense.set_nominal_stepsize(0.123456789);
  dense.z().inv_e_metric_ << 2, 1, 1, 3;
  mcmc_test::recording_structured_writer ew;
  dense.write_sampler_state_struct(ew);
  EXPECT_EQ(ew.calls.at(2), "metric_type=\"dense_e\"");
  EXPECT_EQ(ew.calls.at(3), "inv_metric=matrix");
  EXPECT_EQ(ew.matrices.at(0), dense.z().inv_e_metric_);
  svc_test::recording_writer dt;
  dense.write_sampler_stepsize(dt);
  EXPECT_EQ(dt.lines,
            (std::vector<std::string>{"message:Step size = 0.123457"}));
}

}  // namespace
