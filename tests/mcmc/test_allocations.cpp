// A transition's heap traffic once the first transition has sized the
// sampler's work vectors: the tree, the trajectory ends and the leapfrog
// steps allocate nothing; what remains is the one vector of the returned
// draw, which owns a copy of its position.

#include "malloc_counter.hpp"
#include "mcmc_test_support.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/diag_e_nuts.hpp"
#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/mcmc/unit_e_nuts.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>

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

TEST(Allocations, TransitionAllocatesOnlyTheReturnedDraw) {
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
  EXPECT_EQ(allocations_per_transition(unit, n), 1.0);
  EXPECT_EQ(allocations_per_transition(diag, n), 1.0);
  EXPECT_EQ(allocations_per_transition(dense, n), 1.0);
  EXPECT_EQ(allocations_per_transition(stat, n), 1.0);
  EXPECT_EQ(allocations_per_transition(adapt, n), 1.0);
}

}  // namespace
