/*
 * Tests the ways of getting a log density and its derivatives from a model: gradients by automatic
 * differentiation on std and Eigen vectors, the nested gradient with a logger, the functional
 * wrapper, and finite difference gradients and Hessians. Expected values come from the pair
 * model's closed form or from scripted densities whose value reveals the flags they were called
 * with. Many tests also inspect the shared autodiff tape, since an evaluation has to leave it as
 * it found it, even after an exception. Tests that create variables at the top level therefore end
 * with recover_memory, or later checks for empty stacks would fail.
 */
#include "data/svc_test_models.hpp"

#include "vela/lib/vela_math/rev.hpp"
#include "vela/model/finite_diff_grad.hpp"
#include "vela/model/grad_hess_log_prob.hpp"
#include "vela/model/gradient.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/model/model_functional.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::pair3;
using svc_test::recording_logger;
using svc_test::scripted_model;
using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;

// Returns a reference, so each use sees the tape's present state; a test that needs an earlier
// size must save it first.
auto& tape() { return *vela::math::ChainableStack::instance_; }

// The map only views v's storage, but the return type makes a copy of it. The result therefore
// stays valid when v is a temporary, as in to_eigen({1.0, -2.0}).
vector_d to_eigen(const std::vector<double>& v) {
  return Eigen::Map<const vector_d>(v.data(), v.size());
}

const std::vector<double> theta3 = {0.5, -1.0, 1.5};

}  // namespace

TEST(LogProbGrad, MatchesClosedFormOfPairModelInEveryForm) {
  vela::model::model_base& model = svc_test::pair3_model();
  const double lp_expected = pair3().lp_propto(theta3);
  const std::vector<double> g_expected = pair3().grad(theta3);

  std::vector<int> params_i;
  std::vector<double> grad;
  const double lp = vela::model::log_prob_grad<true, true>(model, theta3,
                                                           params_i, grad);
  vector_d grad_eigen;
  // Called without the Jacobian term, yet held to the same value as the other two forms: the test
  // relies on that term being zero for the pair model.
  const double lp_eigen = vela::model::log_prob_grad<true, false>(
      model, to_eigen(theta3), grad_eigen);
  recording_logger logger;
  double lp_nested = 0;
  vector_d grad_nested;
  vela::model::gradient(model, to_eigen(theta3), lp_nested, grad_nested,
                        logger);

  EXPECT_NEAR(lp, lp_expected, 1e-12);
  EXPECT_NEAR(lp_eigen, lp_expected, 1e-12);
  EXPECT_NEAR(lp_nested, lp_expected, 1e-12);
  // The sizes are asserted before the loop indexes the vectors, so a wrong size ends the test
  // instead of reading out of range.
  ASSERT_EQ(grad.size(), 3u);
  ASSERT_EQ(grad_eigen.size(), 3);
  ASSERT_EQ(grad_nested.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(grad[i], g_expected[i], 1e-12) << i;
    EXPECT_NEAR(grad_eigen(i), g_expected[i], 1e-12) << i;
    EXPECT_NEAR(grad_nested(i), g_expected[i], 1e-12) << i;
  }
  // A model that prints nothing must cause no log entry at all, not an empty one.
  EXPECT_TRUE(logger.entries.empty());
  EXPECT_TRUE(tape().chain_stack.empty());
  EXPECT_TRUE(tape().no_chain_stack.empty());
}

TEST(LogProbGrad, RefusesPointOfWrongLength) {
  vela::model::model_base& model = svc_test::pair3_model();
  std::vector<int> params_i;
  recording_logger logger;
  // Covers empty, one too short and one too long around the model's three parameters.
  for (std::size_t length : {0u, 2u, 4u}) {
    SCOPED_TRACE(length);
    const std::vector<double> x(length, 0.1);
    std::vector<double> grad;
    vector_d grad_eigen;
    double f = 0;
    EXPECT_THROW(
        (vela::model::log_prob_grad<true, true>(model, x, params_i, grad)),
        std::invalid_argument);
    EXPECT_THROW((vela::model::log_prob_grad<true, true>(model, to_eigen(x),
                                                         grad_eigen)),
                 std::invalid_argument);
    EXPECT_THROW(
        vela::model::gradient(model, to_eigen(x), f, grad_eigen, logger),
        std::invalid_argument);
    // Needs no FAIL after the call, because the same call was already required to throw above.
    // This one only looks at the text, which must name both sizes.
    try {
      vela::model::log_prob_grad<true, true>(model, x, params_i, grad);
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                "log_prob_grad: unconstrained parameter vector ("
                    + std::to_string(length)
                    + ") and number of unconstrained parameters (3) must "
                      "match in size");
    }
  }
  // The refused calls must leave no nodes behind either.
  EXPECT_TRUE(tape().chain_stack.empty());
  EXPECT_TRUE(tape().no_chain_stack.empty());
}

TEST(LogProbGrad, EmptiesTapeWhenModelThrowsAndPassesExceptionUnchanged) {
  vela::model::model_base& model = svc_test::pair3_model();
  std::vector<int> params_i;
  std::vector<double> grad;
  const std::vector<double> bad
      = {0.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
  try {
    vela::model::log_prob_grad<true, true>(model, bad, params_i, grad);
    FAIL() << "expected a domain error";
  } catch (const std::domain_error& e) {
    // The prior statement rejects the NaN, located at its line.
    EXPECT_NE(std::string(e.what()).find("line 22"), std::string::npos)
        << e.what();
  }
  // The exception leaves in the middle of the evaluation, when nodes may already be on the tape,
  // so the cleanup has to run on that path too.
  EXPECT_TRUE(tape().chain_stack.empty());
  EXPECT_TRUE(tape().no_chain_stack.empty());
}

TEST(LogProbGrad, RepeatsBitIdenticallyWithoutNewArenaBlocks) {
  vela::model::model_base& model = svc_test::pair3_model();
  std::vector<int> params_i;
  std::vector<double> g1, g2;
  const double lp1
      = vela::model::log_prob_grad<true, true>(model, theta3, params_i, g1);
  // Taken after the first call, which may still have to grow the arena. The second call does the
  // same work and must fit into the blocks already there.
  const std::size_t blocks = tape().arena.block_count();
  const double lp2
      = vela::model::log_prob_grad<true, true>(model, theta3, params_i, g2);
  EXPECT_EQ(tape().arena.block_count(), blocks);
  // Exact comparison is meant: the same input must give the same bits, not just close values.
  EXPECT_EQ(lp1, lp2);
  EXPECT_EQ(g1, g2);
}

TEST(LogProbGrad, ModelWithoutParametersGivesEmptyGradientAndHessian) {
  scripted_model model(0, [](const std::vector<double>&, bool, bool,
                             std::vector<double>*, std::ostream*) {
    return -1.25;
  });
  std::vector<int> params_i;
  // The outputs start with a stale 9.0, so the test can tell a vector that was emptied from one
  // that was never touched.
  std::vector<double> x, grad = {9.0}, hessian = {9.0};
  EXPECT_EQ((vela::model::log_prob_grad<true, true>(model, x, params_i, grad)),
            -1.25);
  EXPECT_TRUE(grad.empty());
  EXPECT_EQ((vela::model::grad_hess_log_prob<true, true>(model, x, params_i,
                                                         grad, hessian)),
            -1.25);
  EXPECT_TRUE(hessian.empty());
}

TEST(LogProbGrad, UsesTheDensityChosenByTheFlags) {
  // The density reports its flags in its value: 1 for propto, 10 for the
  // Jacobian term.
  scripted_model model(1, [](const std::vector<double>&, bool propto,
                             bool jacobian, std::vector<double>*,
                             std::ostream*) {
    // The four flag combinations give 0, 1, 10 and 11, so the value alone identifies the density
    // used.
    return (propto ? 1.0 : 0.0) + (jacobian ? 10.0 : 0.0);
  });
  std::vector<int> params_i;
  std::vector<double> x = {0.0}, grad;
  EXPECT_EQ((vela::model::log_prob_grad<true, true>(model, x, params_i, grad)),
            11.0);
  EXPECT_EQ(
      (vela::model::log_prob_grad<true, false>(model, x, params_i, grad)),
      1.0);
  vector_d grad_eigen;
  EXPECT_EQ((vela::model::log_prob_grad<true, false>(model, to_eigen(x),
                                                     grad_eigen)),
            1.0);
  recording_logger logger;
  double f = 0;
  vela::model::gradient(model, to_eigen(x), f, grad_eigen, logger);
  // gradient takes no flags and has to use both terms, 1 + 10.
  EXPECT_EQ(f, 11.0);
}

TEST(Gradient, LogsModelTextInOneCallAlsoWhenModelThenThrows) {
  bool fail = false;
  // fail is captured by reference, so the loop below can switch the same model from returning to
  // throwing.
  scripted_model model(2, [&fail](const std::vector<double>& x, bool propto,
                                  bool jacobian, std::vector<double>* g,
                                  std::ostream* msgs) {
    *msgs << "first line\n";
    *msgs << "second line";
    if (fail)
      throw std::domain_error("bad point");
    return svc_test::std_normal(x, propto, jacobian, g, msgs);
  });
  // A node at the top level that the nested gradient must leave alone.
  vela::math::var outer(3.0);
  // Measured after outer was created, so its node is counted and a nested cleanup that removed too
  // much would show as a smaller size.
  const std::size_t no_chain_before = tape().no_chain_stack.size();
  const std::size_t chain_before = tape().chain_stack.size();

  const vector_d x = to_eigen({1.0, -2.0});
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    fail = throws;
    recording_logger logger;
    double f = 0;
    vector_d grad;
    if (throws) {
      EXPECT_THROW(vela::model::gradient(model, x, f, grad, logger),
                   std::domain_error);
    } else {
      vela::model::gradient(model, x, f, grad, logger);
      // For the standard normal without its constant, lp = -(1 + 4) / 2 = -2.5 and the gradient is
      // -x.
      EXPECT_DOUBLE_EQ(f, -2.5);
      EXPECT_EQ(grad, to_eigen({-1.0, 2.0}));
    }
    // Both writes arrive as one entry with the newline kept inside, and the text written before
    // the exception is not lost.
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].first, "info");
    EXPECT_EQ(logger.entries[0].second, "first line\nsecond line");
    EXPECT_EQ(tape().no_chain_stack.size(), no_chain_before);
    EXPECT_EQ(tape().chain_stack.size(), chain_before);
    // The nested level must be closed on both paths; one left open would catch the nodes of later
    // evaluations.
    EXPECT_TRUE(vela::math::empty_nested());
  }
  EXPECT_EQ(outer.val(), 3.0);
  vela::math::recover_memory();
}

TEST(ModelFunctional, IsTheProptoJacobianDensityWithTheStream) {
  std::ostream* seen = nullptr;
  scripted_model model(1, [&seen](const std::vector<double>& x, bool propto,
                                  bool jacobian, std::vector<double>* g,
                                  std::ostream* msgs) {
    seen = msgs;
    if (g)
      (*g)[0] = 2.0;
    return x[0] + (propto ? 1.0 : 0.0) + (jacobian ? 10.0 : 0.0);
  });
  std::stringstream ss;
  vela::model::model_functional<vela::model::model_base> f(model, &ss);
  Eigen::Matrix<vela::math::var, Eigen::Dynamic, 1> x(1);
  x(0) = vela::math::var(0.5);
  // 0.5 + 1 + 10: both flags were set.
  EXPECT_EQ(f(x).val(), 11.5);
  // The model has to receive the caller's stream itself, not a buffer copied over later.
  EXPECT_EQ(seen, &ss);
  vela::math::recover_memory();
}

TEST(GradHessLogProb, PairModelHessianIsMinusSumOfPrecisions) {
  // The pair model's gradient is linear, so the five-point formula is
  // exact up to rounding: H = -(Sigma_1^-1 + Sigma_2^-1), diagonal.
  vela::model::model_base& model = svc_test::pair3_model();
  std::vector<int> params_i;
  std::vector<double> grad, hessian;
  const double lp = vela::model::grad_hess_log_prob<true, true>(
      model, theta3, params_i, grad, hessian);
  EXPECT_NEAR(lp, pair3().lp_propto(theta3), 1e-12);
  const std::vector<double> g_expected = pair3().grad(theta3);
  ASSERT_EQ(hessian.size(), 9u);
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_NEAR(grad[r], g_expected[r], 1e-12);
    for (std::size_t s = 0; s < 3; ++s) {
      // Standard deviations are squared and inverted to precisions. Both terms curve the density
      // downwards, hence the minus sign, and the coordinates are independent, hence the zeros.
      const double expected
          = r == s ? -(1 / std::pow(pair3().prior_std[r], 2)
                       + 1 / std::pow(pair3().y_std[r], 2))
                   : 0.0;
      // The tolerance is wider than for the gradient, because differencing divides rounding errors
      // by a small step.
      EXPECT_NEAR(hessian[r * 3 + s], expected, 1e-8) << r << "," << s;
    }
  }
}

TEST(GradHessLogProb, SymmetrisesMixedDerivativesOfNonlinearDensity) {
  // lp = x0^2 x1 + x1^3 / 3: gradient (2 x0 x1, x0^2 + x1^2), Hessian
  // [[2 x1, 2 x0], [2 x0, 2 x1]]. The gradient is quadratic, for which the
  // five-point formula is exact; 1 + 4n gradient evaluations.
  scripted_model model(2, [](const std::vector<double>& x, bool, bool,
                             std::vector<double>* g, std::ostream*) {
    if (g) {
      (*g)[0] = 2 * x[0] * x[1];
      (*g)[1] = x[0] * x[0] + x[1] * x[1];
    }
    return x[0] * x[0] * x[1] + x[1] * x[1] * x[1] / 3;
  });
  std::vector<int> params_i;
  std::vector<double> x = {0.75, -1.5}, grad, hessian;
  vela::model::grad_hess_log_prob<true, true>(model, x, params_i, grad,
                                              hessian);
  // One evaluation at x and four shifted ones for each of the two coordinates, 9 in all.
  EXPECT_EQ(model.num_var_evals, 1 + 4 * 2);
  // At x = (0.75, -1.5) this is -3, 1.5, 1.5, -3.
  const double expected[4] = {2 * x[1], 2 * x[0], 2 * x[0], 2 * x[1]};
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(hessian[k], expected[k], 1e-9) << k;
  // The gradient handed back must be the one at x itself, (-2.25, 2.8125), not one left over from
  // a shifted point.
  EXPECT_EQ(grad, (std::vector<double>{2 * x[0] * x[1],
                                       x[0] * x[0] + x[1] * x[1]}));
}

TEST(FiniteDiffGrad, CentralDifferenceOfCubicHasErrorEpsilonSquared) {
  // lp = sum x^3 + (Jacobian term) sum x: the central difference of x^3 is
  // 3x^2 + e^2 exactly (the third derivative is 6); the double density is
  // taken without propto (with propto it would be the constant 0).
  scripted_model model(3, [](const std::vector<double>& x, bool propto,
                             bool jacobian, std::vector<double>*,
                             std::ostream*) {
    // A call with the wrong propto flag would see a constant, and its differences would all be 0.
    if (propto)
      return 0.0;
    double lp = 0;
    for (double v : x)
      lp += v * v * v + (jacobian ? v : 0.0);
    return lp;
  });
  struct counting_interrupt : vela::callbacks::interrupt {
    int calls = 0;
    void operator()() override { ++calls; }
  } interrupt;
  std::vector<int> params_i;
  const std::vector<double> x = {1.0, -2.0, 0.5};
  std::vector<double> grad;
  const double e = 1e-3;
  vela::model::finite_diff_grad<false, true>(model, interrupt, x, params_i,
                                             grad, e);
  ASSERT_EQ(grad.size(), 3u);
  // The final 1.0 is the slope of the Jacobian term. For x = 1 the sum is 3 + 0.000001 + 1 =
  // 4.000001, and the tolerance of 1e-8 is tight enough to notice a missing e * e.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(grad[k], 3 * x[k] * x[k] + e * e + 1.0, 1e-8) << k;
  // The interrupt is called once per coordinate, so a long run over many parameters can be stopped
  // between them.
  EXPECT_EQ(interrupt.calls, 3);
  // Two evaluations per coordinate and none at x itself.
  EXPECT_EQ(model.num_double_evals, 6);
}

// The message stream is reused from call to call, so each call must find it
// as a new stream would be: no text of the previous call, no format the
// model set there. An evaluation inside an evaluation writes to a stream of
// its own, and neither text reaches the other's logger.
TEST(Gradient, ReusesItsMessageStreamPerNestingLevelAsIfNew) {
  // Records the address of the stream in every evaluation of either model, in call order, to show
  // later which calls shared one.
  std::vector<const std::ostream*> streams;
  recording_logger inner_logger;
  scripted_model inner(1, [&](const std::vector<double>& x, bool propto,
                              bool jacobian, std::vector<double>* g,
                              std::ostream* msgs) {
    streams.push_back(msgs);
    *msgs << "inner";
    return svc_test::std_normal(x, propto, jacobian, g, msgs);
  });
  int call = 0;
  scripted_model outer(1, [&](const std::vector<double>& x, bool propto,
                              bool jacobian, std::vector<double>* g,
                              std::ostream* msgs) {
    streams.push_back(msgs);
    ++call;
    if (call == 1) {
      // Text and a changed format, both of which must stay in this call.
      *msgs << std::hex << std::showbase << 255;
      // Each setting would spoil the next call if it survived: precision 2 would print 3.1, the
      // pending width would pad the first number, and the fail bit would suppress all output. The
      // hex flags would turn 255 into 0xff.
      msgs->precision(2);
      msgs->width(9);
      msgs->setstate(std::ios_base::failbit);
    } else if (call == 2) {
      *msgs << 255 << " " << 3.14159265;
      double f = 0;
      vector_d grad;
      // Runs while the outer evaluation is still in progress, so it is one nesting level deeper.
      // Only its text matters; the text written after it must still reach the outer stream.
      vela::model::gradient(inner, to_eigen({0.5}), f, grad, inner_logger);
      *msgs << " after";
    }
    // A third call prints nothing.
    return svc_test::std_normal(x, propto, jacobian, g, msgs);
  });

  std::vector<std::vector<std::string>> logged;
  for (int i = 0; i < 3; ++i) {
    recording_logger logger;
    double f = 0;
    vector_d grad;
    vela::model::gradient(outer, to_eigen({1.0}), f, grad, logger);
    // The result must be right in all three calls, despite the fail bit in the first and the inner
    // gradient in the second.
    EXPECT_EQ(grad, to_eigen({-1.0}));
    logged.push_back(logger.at("info"));
    // at returns the info entries only, so equal counts mean that nothing was logged at another
    // level.
    EXPECT_EQ(logger.entries.size(), logged.back().size());
  }
  // The fail bit was set after the text was written, and that text must still be logged.
  EXPECT_EQ(logged[0], std::vector<std::string>{"0xff"});
  EXPECT_EQ(logged[1], std::vector<std::string>{"255 3.14159 after"});
  EXPECT_TRUE(logged[2].empty());
  EXPECT_EQ(inner_logger.entries,
            (std::vector<std::pair<std::string, std::string>>{
                {"info", "inner"}}));

  // outer, outer, inner, outer: one stream for the top level, another for
  // the level below.
  ASSERT_EQ(streams.size(), 4u);
  EXPECT_EQ(streams[0], streams[1]);
  EXPECT_EQ(streams[0], streams[3]);
  EXPECT_NE(streams[2], streams[0]);
  EXPECT_TRUE(vela::math::empty_nested());
  vela::math::recover_memory();
}
