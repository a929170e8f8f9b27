// The explicit leapfrog step.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/diag_e_metric.hpp"
#include "vela/mcmc/expl_leapfrog.hpp"
#include "vela/mcmc/unit_e_metric.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <limits>
#include <stdexcept>

namespace {

using rng_t = boost::random::mixmax;
using unit_metric = vela::mcmc::unit_e_metric<svc_test::scripted_model, rng_t>;
using diag_metric = vela::mcmc::diag_e_metric<svc_test::scripted_model, rng_t>;

// Each step is half a momentum kick, a full position move and the second half kick with the
// gradient at the new position. The exact values pin both the order and the half factors.
TEST(Leapfrog, OneStepOnQuadraticPotentialByHand) {
  // V = q^2 / 2, q = 1, p = 0, eps = 0.1:
  // p = 0 - 0.05 * 1, q = 1 + 0.1 * (-0.05), p = -0.05 - 0.05 * 0.995.
  auto model = mcmc_test::standard_normal_model(1);
  unit_metric metric(model);
  vela::mcmc::expl_leapfrog<unit_metric> leapfrog;
  vela::mcmc::unit_e_point z(1);
  vela::callbacks::logger logger;
  z.q << 1;
  z.p << 0;
  // Fills z.g for q = 1, because the first half kick needs the gradient at the starting position.
  metric.update_potential_gradient(z, logger);
  leapfrog.evolve(z, metric, 0.1, logger);
  EXPECT_DOUBLE_EQ(z.q(0), 0.995);
  EXPECT_DOUBLE_EQ(z.p(0), -0.09975);
  // Potential and gradient must belong to the new position, 0.995, so that another step can start
  // from them directly, as the repeated calls in the next test do.
  EXPECT_DOUBLE_EQ(z.g(0), 0.995);
  EXPECT_DOUBLE_EQ(z.V, 0.5 * 0.995 * 0.995);
}

// The step is time-reversible: negating eps undoes it up to rounding, hence the tolerance. Unequal
// inverse metric entries make the two coordinates move at different rates.
TEST(Leapfrog, StepBackwardsReturnsToTheStart) {
  auto model = mcmc_test::standard_normal_model(2);
  diag_metric metric(model);
  vela::mcmc::expl_leapfrog<diag_metric> leapfrog;
  vela::mcmc::diag_e_point z(2);
  vela::callbacks::logger logger;
  z.inv_e_metric_ << 0.5, 2;
  z.q << 1, -2;
  z.p << 0.3, 0.7;
  metric.update_potential_gradient(z, logger);
  for (int i = 0; i < 5; ++i) leapfrog.evolve(z, metric, 0.2, logger);
  for (int i = 0; i < 5; ++i) leapfrog.evolve(z, metric, -0.2, logger);
  EXPECT_NEAR(z.q(0), 1, 1e-14);
  EXPECT_NEAR(z.q(1), -2, 1e-14);
  EXPECT_NEAR(z.p(0), 0.3, 1e-14);
  EXPECT_NEAR(z.p(1), 0.7, 1e-14);
}

TEST(Leapfrog, RefusedPositionCompletesTheStepWithInfinitePotential) {
  svc_test::scripted_model model(
      1,
      [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
         std::ostream*) -> double {
        // Throwing before the gradient is written leaves the previous one in place, which the
        // final momentum depends on. The start, 0.5, is accepted, while the step lands at 1.4975
        // and is refused.
        if (x[0] > 1) throw std::domain_error("outside");
        if (g) (*g)[0] = -x[0];
        return -0.5 * x[0] * x[0];
      });
  unit_metric metric(model);
  vela::mcmc::expl_leapfrog<unit_metric> leapfrog;
  vela::mcmc::unit_e_point z(1);
  svc_test::recording_logger logger;
  z.q << 0.5;
  z.p << 10;
  metric.update_potential_gradient(z, logger);
  leapfrog.evolve(z, metric, 0.1, logger);
  // p = 10 - 0.05 * 0.5, q = 0.5 + 0.1 p; refused, so g = -0.5 and the
  // last half kick adds 0.05 * 0.5.
  EXPECT_EQ(z.V, std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(z.q(0), 0.5 + 0.1 * 9.975);
  EXPECT_DOUBLE_EQ(z.p(0), 9.975 + 0.025);
  // Five lines are one refusal's message, so the accepted starting position logged nothing.
  EXPECT_EQ(logger.at("error").size(), 5u);
}

}  // namespace
