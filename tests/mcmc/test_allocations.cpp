// A transition's heap traffic once the first transition has sized the
// sampler's work vectors: the tree, the trajectory ends and the leapfrog
// steps allocate nothing, and the returned draw reuses the storage of the
// draw it was given, so a chain run as the run loop runs it (the draw
// replaced by each result) allocates nothing at all.

#include "malloc_counter.hpp"
#include "mcmc_test_support.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/diag_e_nuts.hpp"
#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/mcmc/unit_e_nuts.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <stdexcept>
#include <vector>

namespace {

using model_t = vela::model::model_base;
using rng_t = boost::random::mixmax;

template <class S>
double allocations_per_transition(S& s, int n) {
  vela::callbacks::logger logger;
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(n), 0, 0);
  for (int i = 0; i < 5; ++i) cur = s.transition(cur, logger);
  const std::size_t before = malloc_counter::allocations();
  const int transitions = 50;
  for (int i = 0; i < transitions; ++i) cur = s.transition(cur, logger);
  return static_cast<double>(malloc_counter::allocations() - before)
         / transitions;
}

TEST(Allocations, TransitionAllocatesNothing) {
  if (!malloc_counter::available())
    GTEST_SKIP() << "the sanitizers' allocator is not counted";
  const int n = 10;
  auto model = mcmc_test::pair_model(mcmc_test::standard_normal_data(n));
  rng_t rng(0, 1, 42, 1);
  vela::mcmc::unit_e_nuts<model_t, rng_t> unit(*model, rng);
  vela::mcmc::diag_e_nuts<model_t, rng_t> diag(*model, rng);
  vela::mcmc::dense_e_nuts<model_t, rng_t> dense(*model, rng);
  vela::mcmc::diag_e_static_hmc<model_t, rng_t> stat(*model, rng);
  vela::mcmc::adapt_diag_e_nuts<model_t, rng_t> adapt(*model, rng);
  unit.set_max_depth(10);
  diag.set_max_depth(10);
  dense.set_max_depth(10);
  diag.set_stepsize_jitter(0.5);
  // A schedule whose windows lie beyond the measured transitions: the
  // dual averaging runs, the metric does not change.
  vela::callbacks::logger logger;
  adapt.get_metric_adaptation().set_window_params(1000, 500, 50, 25, logger);
  adapt.engage_adaptation();
  EXPECT_EQ(allocations_per_transition(unit, n), 0.0);
  EXPECT_EQ(allocations_per_transition(diag, n), 0.0);
  EXPECT_EQ(allocations_per_transition(dense, n), 0.0);
  EXPECT_EQ(allocations_per_transition(stat, n), 0.0);
  EXPECT_EQ(allocations_per_transition(adapt, n), 0.0);
}

// The returned draw takes over the given draw's storage only once nothing
// can throw: a model error in the middle of a trajectory must leave the
// run loop's current draw as it was.
TEST(Allocations, FailedTransitionLeavesTheGivenDrawAsItWas) {
  int evaluations = 0;
  svc_test::scripted_model model(
      2, [&evaluations](const std::vector<double>& x, bool, bool,
                        std::vector<double>* g, std::ostream*) -> double {
        if (g && ++evaluations == 4) throw std::runtime_error("model failed");
        if (g) (*g) = {-x[0], -x[1]};
        return -0.5 * (x[0] * x[0] + x[1] * x[1]);
      });
  using scripted_t = svc_test::scripted_model;
  rng_t rng(0, 1, 5, 1);
  vela::mcmc::unit_e_nuts<scripted_t, rng_t> nuts(model, rng);
  vela::mcmc::diag_e_static_hmc<scripted_t, rng_t> stat(model, rng);
  nuts.set_max_depth(10);
  vela::callbacks::logger logger;
  for (vela::mcmc::base_mcmc* s :
       std::vector<vela::mcmc::base_mcmc*>{&nuts, &stat}) {
    evaluations = 0;
    vela::mcmc::sample cur(Eigen::Vector2d(0.25, -0.5), -0.15625, 0.5);
    EXPECT_THROW(s->transition(cur, logger), std::runtime_error);
    ASSERT_EQ(cur.size(), 2);
    EXPECT_EQ(cur.cont_params(0), 0.25);
    EXPECT_EQ(cur.cont_params(1), -0.5);
    EXPECT_EQ(cur.log_prob(), -0.15625);
    EXPECT_EQ(cur.accept_stat(), 0.5);
  }
}

}  // namespace
