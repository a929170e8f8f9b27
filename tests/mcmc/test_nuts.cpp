// One NUTS transition with scripted random numbers on V = q^2 / 2, whose
// leapfrog states the test computes itself, and the sampler's columns.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/diag_e_nuts.hpp"
#include "vela/mcmc/unit_e_nuts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using mcmc_test::scripted_rng;
using model_t = svc_test::scripted_model;
using nuts_t = vela::mcmc::unit_e_nuts<model_t, scripted_rng>;

// Leapfrog states of the unit-metric oscillator V = q^2 / 2 (gradient q)
// from (q0, p0): state k after k steps of eps.
struct oscillator {
  std::vector<double> q, p;
  oscillator(double q0, double p0, double eps, int steps) {
    q.push_back(q0);
    p.push_back(p0);
    for (int k = 0; k < steps; ++k) {
      const double ph = p.back() - 0.5 * eps * q.back();
      const double qn = q.back() + eps * ph;
      q.push_back(qn);
      p.push_back(ph - 0.5 * eps * qn);
    }
  }
  double H(int k) const { return 0.5 * (p[k] * p[k] + q[k] * q[k]); }
  // log sum_{k in [a, b)} exp(H0 - H_k)
  double log_weight(int a, int b) const {
    double s = 0;
    for (int k = a; k < b; ++k) s += std::exp(H(0) - H(k));
    return std::log(s);
  }
};

// From q = 0 with p0 = 1 the exact flow is q = sin t, p = cos t. With
// eps = 0.2 and every doubling forward, the trajectory after doubling k
// spans t in [0, 0.2 (2^k - 1)]: all momenta stay positive up to t = 1.4
// (k = 3), and the fourth doubling adds t = 1.6 ... 3.0, whose momenta are
// all negative, so that subtree is valid in itself while the whole
// trajectory (sum of momenta positive, last momentum negative) has turned:
// the transition stops at tree depth 4 after 15 leapfrog steps.
TEST(NutsTransition, ScriptedForwardTrajectoryStopsAtTheUTurn) {
  const double eps = 0.2;
  const double p0 = scripted_rng::normal_value(1.0);
  const oscillator ref(0, p0, eps, 15);

  // Draws in order: the momentum; per doubling the direction, the internal
  // nodes of the new subtree (0, 1, 3, 7), and the top-level choice when
  // the subtree's weight does not exceed the trajectory's.
  scripted_rng rng;
  rng.normal(1.0);
  int expected_uniforms = 0;
  for (int k = 0; k < 4; ++k) {
    rng.uniform(0.75);  // forward
    for (int node = 0; node < (1 << k) - 1; ++node)
      rng.uniform(0.999);  // keep the first half's proposal
    expected_uniforms += 1 + (1 << k) - 1;
    const double old_w = ref.log_weight(0, 1 << k);
    const double new_w = ref.log_weight(1 << k, 1 << (k + 1));
    ASSERT_GT(std::fabs(new_w - old_w), 1e-9);  // no tie to get wrong
    if (!(new_w > old_w)) {
      rng.uniform(0.0);  // take the new subtree
      ++expected_uniforms;
    }
  }
  ASSERT_EQ(rng.size(), 1u + expected_uniforms);

  auto model = mcmc_test::standard_normal_model(1);
  nuts_t sampler(model, rng);
  sampler.set_nominal_stepsize(eps);
  vela::callbacks::logger logger;
  Eigen::VectorXd q0(1);
  q0 << 0;
  vela::mcmc::sample s0(q0, 0, 0);
  const vela::mcmc::sample s = sampler.transition(s0, logger);

  EXPECT_EQ(rng.used(), rng.size());
  EXPECT_EQ(sampler.depth(), 4);
  EXPECT_EQ(sampler.n_leapfrog(), 15);
  EXPECT_FALSE(sampler.divergent());
  // Each subtree's proposal is its first leaf, and each new subtree was
  // taken: the draw is state 8, the first of the last subtree.
  EXPECT_NEAR(s.cont_params(0), ref.q[8], 1e-15);
  EXPECT_NEAR(s.log_prob(), -0.5 * ref.q[8] * ref.q[8], 1e-15);
  EXPECT_NEAR(sampler.energy(), ref.H(8), 1e-15);
  double accept = 0;
  for (int k = 1; k <= 15; ++k)
    accept += std::min(1.0, std::exp(ref.H(0) - ref.H(k)));
  EXPECT_NEAR(s.accept_stat(), accept / 15, 1e-15);

  std::vector<std::string> names;
  sampler.get_sampler_param_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"stepsize__", "treedepth__",
                                             "n_leapfrog__", "divergent__",
                                             "energy__"}));
  std::vector<double> values;
  sampler.get_sampler_params(values);
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], eps);
  EXPECT_EQ(values[1], 4);
  EXPECT_EQ(values[2], 15);
  EXPECT_EQ(values[3], 0);
  EXPECT_EQ(values[4], sampler.energy());
}

// Forward, backward, forward, forward from q = 0, p0 = 1 with eps = 0.2:
// the trajectory grows to t in [-0.4, 1.0] (all momenta positive), and the
// fourth doubling's first half, t = 1.2 ... 1.8, turns inside itself
// (momenta 0.36 ... -0.23 with a positive sum), so that subtree is invalid
// after its first four leaves: tree depth 3, 7 + 4 = 11 leapfrog steps,
// and the draw is the first state of the third doubling, t = 0.4.
TEST(NutsTransition, ScriptedDirectionChangesResumeFromTheRightEnds) {
  const double eps = 0.2;
  const double p0 = scripted_rng::normal_value(1.0);
  const oscillator fwd(0, p0, eps, 9);
  const oscillator bck(0, -p0, eps, 2);  // backward in time: p negated
  auto w
      = [&](const oscillator& o, int k) { return std::exp(fwd.H(0) - o.H(k)); };
  scripted_rng rng;
  rng.normal(1.0);
  auto top = [&](double w_new, double w_old) {
    ASSERT_GT(std::fabs(std::log(w_new) - std::log(w_old)), 1e-9);
    if (!(std::log(w_new) > std::log(w_old))) rng.uniform(0.0);
  };
  // Doubling 1, forward: t = 0.2.
  rng.uniform(0.75);
  top(w(fwd, 1), 1.0);
  // Doubling 2, backward: t = -0.2, -0.4; one internal node.
  rng.uniform(0.25).uniform(0.999);
  top(w(bck, 1) + w(bck, 2), 1.0 + w(fwd, 1));
  // Doubling 3, forward: t = 0.4 ... 1.0; three internal nodes.
  rng.uniform(0.75).uniform(0.999).uniform(0.999).uniform(0.999);
  top(w(fwd, 2) + w(fwd, 3) + w(fwd, 4) + w(fwd, 5),
      1.0 + w(fwd, 1) + w(bck, 1) + w(bck, 2));
  // Doubling 4, forward: the two pairs of the first half and the half
  // itself draw, then the half is found turning.
  rng.uniform(0.75).uniform(0.999).uniform(0.999).uniform(0.999);

  auto model = mcmc_test::standard_normal_model(1);
  nuts_t sampler(model, rng);
  sampler.set_nominal_stepsize(eps);
  vela::callbacks::logger logger;
  vela::mcmc::sample s0(Eigen::VectorXd::Zero(1), 0, 0);
  const vela::mcmc::sample s = sampler.transition(s0, logger);
  EXPECT_EQ(rng.used(), rng.size());
  EXPECT_EQ(sampler.depth(), 3);
  EXPECT_EQ(sampler.n_leapfrog(), 11);
  EXPECT_FALSE(sampler.divergent());
  // The forward states continue from t = 0.2 after the backward doubling,
  // so state 2 of the forward reference is t = 0.4.
  EXPECT_NEAR(s.cont_params(0), fwd.q[2], 1e-15);
  EXPECT_NEAR(sampler.energy(), fwd.H(2), 1e-15);
  double accept = 0;
  for (int k = 1; k <= 9; ++k)
    accept += std::min(1.0, std::exp(fwd.H(0) - fwd.H(k)));
  for (int k = 1; k <= 2; ++k)
    accept += std::min(1.0, std::exp(fwd.H(0) - bck.H(k)));
  EXPECT_NEAR(s.accept_stat(), accept / 11, 1e-15);
}

TEST(NutsTransition, MaximumDepthOneMakesOneStepAndHalfExtendsBackward) {
  const double eps = 0.5;
  const double p0 = scripted_rng::normal_value(1.0);
  const oscillator back(0, -p0, eps, 1);  // backward = forward from -p
  scripted_rng rng;
  rng.normal(1.0).uniform(0.5);
  // The new state is above the start's energy: a top-level draw follows.
  ASSERT_LT(back.H(0) - back.H(1), 0);
  rng.uniform(0.0);
  auto model = mcmc_test::standard_normal_model(1);
  nuts_t sampler(model, rng);
  sampler.set_nominal_stepsize(eps);
  sampler.set_max_depth(1);
  vela::callbacks::logger logger;
  vela::mcmc::sample s0(Eigen::VectorXd::Zero(1), 0, 0);
  const vela::mcmc::sample s = sampler.transition(s0, logger);
  EXPECT_EQ(rng.used(), 3u);
  EXPECT_EQ(sampler.n_leapfrog(), 1);
  EXPECT_EQ(sampler.depth(), 1);
  EXPECT_NEAR(s.cont_params(0), back.q[1], 1e-15);
  EXPECT_LT(s.cont_params(0), 0);
  EXPECT_NEAR(s.accept_stat(), std::exp(back.H(0) - back.H(1)), 1e-15);
}

TEST(NutsTransition, HugeStepDivergesAtTheFirstLeafAndKeepsTheStart) {
  scripted_rng rng;
  rng.normal(1.0).uniform(0.75);
  auto model = mcmc_test::standard_normal_model(1);
  nuts_t sampler(model, rng);
  sampler.set_nominal_stepsize(100);  // V(100) = 5000, far above 1000
  vela::callbacks::logger logger;
  Eigen::VectorXd q0(1);
  q0 << 0.5;
  vela::mcmc::sample s0(q0, 0, 0);
  const vela::mcmc::sample s = sampler.transition(s0, logger);
  EXPECT_EQ(rng.used(), 2u);
  EXPECT_TRUE(sampler.divergent());
  EXPECT_EQ(sampler.depth(), 0);
  EXPECT_EQ(sampler.n_leapfrog(), 1);
  EXPECT_EQ(s.cont_params(0), 0.5);
  EXPECT_EQ(s.log_prob(), -0.125);
  EXPECT_LT(s.accept_stat(), 1e-300);
  std::vector<double> values;
  sampler.get_sampler_params(values);
  EXPECT_EQ(values[3], 1);
}

TEST(NutsTransition, RefusedPositionIsADivergenceWithTheFiveLineMessage) {
  svc_test::scripted_model model(
      1,
      [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
         std::ostream*) -> double {
        if (x[0] > 1) throw std::domain_error("too far");
        if (g) (*g)[0] = -x[0];
        return -0.5 * x[0] * x[0];
      });
  scripted_rng rng;
  rng.normal(2.0).uniform(0.75);
  nuts_t sampler(model, rng);
  sampler.set_nominal_stepsize(1);
  svc_test::recording_logger logger;
  vela::mcmc::sample s0(Eigen::VectorXd::Zero(1), 0, 0);
  const vela::mcmc::sample s = sampler.transition(s0, logger);
  EXPECT_TRUE(sampler.divergent());
  EXPECT_EQ(s.cont_params(0), 0);
  EXPECT_EQ(s.accept_stat(), 0);  // exp(-inf)
  EXPECT_EQ(logger.at("error").size(), 5u);
}

TEST(NutsCriterion, BothEndsMustMoveAlongTheMomentumSum) {
  auto model = mcmc_test::standard_normal_model(2);
  scripted_rng rng;
  nuts_t sampler(model, rng);
  struct {
    Eigen::Vector2d minus, plus, rho;
    bool expected;
  } cases[] = {
      {{1, 0}, {1, 0}, {1, 0}, true},
      {{1, 0}, {-1, 0}, {1, 0}, false},
      {{-1, 0}, {1, 0}, {1, 0}, false},
      {{1, 0}, {1, 0}, {0, 0}, false},  // zero sum: not strictly positive
      {{0, 1}, {1, 0}, {1, 0}, false},  // orthogonal end
      {{1, 0}, {1, std::nan("")}, {1, 1}, false},
  };
  for (auto& c : cases) {
    Eigen::VectorXd minus = c.minus, plus = c.plus, rho = c.rho;
    EXPECT_EQ(sampler.compute_criterion(minus, plus, rho), c.expected)
        << c.minus.transpose() << " | " << c.plus.transpose() << " | "
        << c.rho.transpose();
  }
}

TEST(NutsTransition, StepsThatNeverRaiseTheEnergyHaveAcceptanceOne) {
  // A flat density keeps every state's energy at H0; the momentum sum
  // never turns, so the transition runs to the maximum depth.
  svc_test::scripted_model flat(1, [](const std::vector<double>&, bool, bool,
                                      std::vector<double>* g, std::ostream*) {
    if (g) (*g)[0] = 0;
    return 0.0;
  });
  boost::random::mixmax rng(0, 1, 7, 9);
  vela::mcmc::unit_e_nuts<model_t, boost::random::mixmax> sampler(flat, rng);
  sampler.set_max_depth(3);
  vela::callbacks::logger logger;
  vela::mcmc::sample s0(Eigen::VectorXd::Zero(1), 0, 0);
  const vela::mcmc::sample s = sampler.transition(s0, logger);
  EXPECT_EQ(s.accept_stat(), 1);
  EXPECT_EQ(sampler.depth(), 3);
  EXPECT_EQ(sampler.n_leapfrog(), 7);
}

}  // namespace
