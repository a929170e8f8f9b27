// A chain's transition starts at the draw the previous one returned, where
// the model was already evaluated: the sampler keeps that potential and
// gradient instead of evaluating again. These tests count the model's
// gradient evaluations and check that every draw is bit for bit the draw
// of a twin chain that is made to evaluate its start each time.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/diag_e_nuts.hpp"
#include "vela/mcmc/unit_e_static_hmc.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <cstring>
#include <string>

namespace {

using model_t = svc_test::scripted_model;
using rng_t = boost::random::mixmax;

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_draw(const vela::mcmc::sample& a, const vela::mcmc::sample& b) {
  if (a.size() != b.size() || !same_bits(a.log_prob(), b.log_prob())
      || !same_bits(a.accept_stat(), b.accept_stat()))
    return false;
  for (Eigen::Index i = 0; i < a.size(); ++i)
    if (!same_bits(a.cont_params(i), b.cont_params(i))) return false;
  return true;
}

// Leapfrog steps of the last transition: one gradient each.
template <class S>
int steps(const S& s) {
  if constexpr (std::is_same_v<S, vela::mcmc::unit_e_static_hmc<model_t,
                                                                rng_t>>)
    return s.get_L();
  else
    return s.n_leapfrog();
}

template <class Sampler>
void check_chain(const std::string& name) {
  model_t model_a = mcmc_test::standard_normal_model(3);
  model_t model_b = mcmc_test::standard_normal_model(3);
  rng_t rng_a(0, 1, 21, 1), rng_b(0, 1, 21, 1);
  Sampler a(model_a, rng_a), b(model_b, rng_b);
  a.set_nominal_stepsize(0.4);
  b.set_nominal_stepsize(0.4);
  vela::callbacks::logger logger;
  Eigen::VectorXd q0(3);
  q0 << 0.5, -1.0, 2.0;
  vela::mcmc::sample draw_a(q0, 0, 0), draw_b(q0, 0, 0);
  for (int t = 0; t < 30; ++t) {
    const int before_a = model_a.num_var_evals;
    draw_a = a.transition(draw_a, logger);
    // Access to the point may change it, so b's start is evaluated again.
    b.z();
    const int before_b = model_b.num_var_evals;
    draw_b = b.transition(draw_b, logger);
    ASSERT_TRUE(same_draw(draw_a, draw_b)) << name << " transition " << t;
    EXPECT_EQ(model_a.num_var_evals - before_a, steps(a) + (t == 0 ? 1 : 0))
        << name << " transition " << t;
    EXPECT_EQ(model_b.num_var_evals - before_b, steps(b) + 1)
        << name << " transition " << t;
  }
  // A draw that is not where the point was left is evaluated.
  Eigen::VectorXd moved = draw_a.cont_params();
  moved(1) = std::nextafter(moved(1), 10.0);
  vela::mcmc::sample elsewhere(moved, 0, 0);
  const int before = model_a.num_var_evals;
  a.transition(elsewhere, logger);
  EXPECT_EQ(model_a.num_var_evals - before, steps(a) + 1) << name;
}

TEST(StartPotential, ChainedTransitionsReuseTheDrawsPotentialAndDrawTheSame) {
  check_chain<vela::mcmc::diag_e_nuts<model_t, rng_t>>("diag_e_nuts");
  check_chain<vela::mcmc::dense_e_nuts<model_t, rng_t>>("dense_e_nuts");
  check_chain<vela::mcmc::unit_e_static_hmc<model_t, rng_t>>(
      "unit_e_static_hmc");
}

// A refused position is never kept: the next transition evaluates its
// start, and the model's refusal is reported again.
TEST(StartPotential, ARefusedStartIsEvaluatedEveryTime) {
  model_t model(1, [](const std::vector<double>&, bool, bool,
                      std::vector<double>*, std::ostream*) -> double {
    throw std::domain_error("refused");
  });
  rng_t rng(0, 1, 22, 1);
  vela::mcmc::diag_e_nuts<model_t, rng_t> sampler(model, rng);
  vela::callbacks::logger logger;
  vela::mcmc::sample draw(Eigen::VectorXd::Zero(1), 0, 0);
  for (int t = 0; t < 3; ++t) {
    const int before = model.num_var_evals;
    draw = sampler.transition(draw, logger);
    EXPECT_EQ(model.num_var_evals - before, sampler.n_leapfrog() + 1) << t;
  }
}

}  // namespace
