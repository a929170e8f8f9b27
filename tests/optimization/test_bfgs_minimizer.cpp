/*
 * Drives the minimiser one step at a time and checks the status codes, messages, evaluation counts
 * and state that each step leaves. ModelAdaptor stands between model and search: it flips the sign
 * of the log density and its gradient, so that minimising finds the mode, and turns failed
 * evaluations into codes. The constructor of the search evaluates the start point; after that,
 * step() returns 0 while the run may go on, a positive code when a stopping test passes and -1
 * when no step can be found. Scripted models provoke failures at chosen points, while the pair
 * model supplies a mode known in closed form.
 */
#include "../model/data/svc_test_models.hpp"
#include "../model/heap_counter.hpp"

#include "vela/optimization/bfgs.hpp"
#include "vela/optimization/bfgs_update.hpp"
#include "vela/optimization/lbfgs_update.hpp"
#include "vela/optimization/model_adaptor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::scripted_model;
using vec = Eigen::VectorXd;
using vela::optimization::BFGSLineSearch;
using vela::optimization::BFGSUpdate_HInv;
using vela::optimization::LBFGSUpdate;
using vela::optimization::ModelAdaptor;
using vela::optimization::step_status_message;
using lbfgs_search = BFGSLineSearch<vela::model::model_base, LBFGSUpdate<>>;

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

/** A two-coordinate model whose density, gradient or failure at each point
    the test chooses. */
scripted_model make_model(
    std::function<double(const std::vector<double>&, std::vector<double>*)>
        f) {
  // The lambda keeps its own copy of f, so the model does not depend on the caller's function
  // staying alive. The two flags and the stream are dropped, as no density here needs them.
  return scripted_model(
      2, [f](const std::vector<double>& x, bool, bool,
             std::vector<double>* g, std::ostream*) { return f(x, g); });
}

// A log density with its mode at 0 and curvatures 1 and 4, so that the gradient does not point
// straight at the mode. The gradient is filled only when asked for. At (1, 0.5) the value is -1
// and the gradient (-1, -2).
double quadratic(const std::vector<double>& x, std::vector<double>* g) {
  if (g) {
    (*g)[0] = -x[0];
    (*g)[1] = -4 * x[1];
  }
  return -0.5 * x[0] * x[0] - 2 * x[1] * x[1];
}

}  // namespace

TEST(ModelAdaptor, TurnsEachEvaluationFailureIntoItsCodeAndMessage) {
  struct row {
    const char* what;
    std::function<double(const std::vector<double>&, std::vector<double>*)> f;
    int code;
    std::string message;
  } rows[] = {
      {"success", quadratic, 0, ""},
      {"domain error",
       [](const std::vector<double>&, std::vector<double>*) -> double {
         throw std::domain_error("theta is out of range");
       },
       1, "theta is out of range\n"},
      {"value not finite",
       [](const std::vector<double>& x, std::vector<double>* g) {
         // Fills in a good gradient first, so that the value is the only thing wrong.
         quadratic(x, g);
         return not_a_number;
       },
       2,
       "Error evaluating model log probability: Non-finite function "
       "evaluation.\n"},
      {"gradient not finite, tested before the value",
       [](const std::vector<double>&, std::vector<double>* g) {
         (*g)[0] = 1.0;
         (*g)[1] = inf;
         // The value is infinite as well, yet code 3 is expected and not 2. That is what shows the
         // order of the two checks.
         return inf;
       },
       3, "Error evaluating model log probability: Non-finite gradient.\n"},
  };
  for (const row& r : rows) {
    scripted_model model = make_model(r.f);
    std::stringstream msgs;
    ModelAdaptor<vela::model::model_base, false> adaptor(model, {}, &msgs);
    // g starts out empty; the adaptor has to give it its size, which the success row checks.
    vec x(2), g;
    x << 1.0, 0.5;
    double f = 0;
    EXPECT_EQ(adaptor(x, f, g), r.code) << r.what;
    EXPECT_EQ(msgs.str(), r.message) << r.what;
    // A failed evaluation counts like a successful one.
    EXPECT_EQ(adaptor.fevals(), 1u) << r.what;
    // The outputs are looked at only after success; nothing is asked of them after a failure.
    if (r.code == 0) {
      // The model gives -1 and (-1, -2) at this point, so the adaptor must return 1 and (1, 2).
      EXPECT_DOUBLE_EQ(f, 0.5 + 0.5);
      ASSERT_EQ(g.size(), 2);
      EXPECT_DOUBLE_EQ(g[0], 1.0);
      EXPECT_DOUBLE_EQ(g[1], 2.0);
    }
  }
  // Other exceptions are not the adaptor's to absorb.
  scripted_model broken
      = make_model([](const std::vector<double>&, std::vector<double>*)
                       -> double { throw std::logic_error("bug"); });
  // The adaptor has no message stream here, and the exception has to come through unchanged.
  ModelAdaptor<vela::model::model_base, false> adaptor(broken, {}, nullptr);
  vec x = vec::Zero(2), g;
  double f = 0;
  EXPECT_THROW(adaptor(x, f, g), std::logic_error);
}

TEST(BFGSMinimizer, RefusesAStartPointThatCannotBeEvaluated) {
  // One start for each kind of failure the adaptor reports: an exception, a value that is not
  // finite and a gradient that is not finite.
  const std::function<double(const std::vector<double>&,
                             std::vector<double>*)>
      bad_starts[] = {
          [](const std::vector<double>&, std::vector<double>*) -> double {
            throw std::domain_error("outside the support");
          },
          [](const std::vector<double>& x, std::vector<double>* g) {
            quadratic(x, g);
            return inf;
          },
          [](const std::vector<double>& x, std::vector<double>* g) {
            quadratic(x, g);
            (*g)[1] = not_a_number;
            return 0.0;
          },
      };
  for (const auto& f : bad_starts) {
    scripted_model model = make_model(f);
    try {
      // The constructor itself must throw, so a search that exists has a usable start point.
      lbfgs_search search(model, {1.0, 1.0}, {}, nullptr);
      FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
      // The text is the same for every cause.
      EXPECT_STREQ(e.what(), "Error evaluating initial BFGS point.");
    }
  }
  scripted_model model
      = make_model([](const std::vector<double>&, std::vector<double>*)
                       -> double { throw std::logic_error("bug"); });
  // A logic_error is not turned into the runtime_error above; it reaches the caller as it was
  // thrown.
  EXPECT_THROW(lbfgs_search(model, {1.0, 1.0}, {}, nullptr), std::logic_error);
}

TEST(BFGSMinimizer, EachConvergenceTestEndsTheRunWithItsCode) {
  // One step from (1, 1) on the pair model; each row makes one test pass
  // and sets every test before it in the order of testing so that it
  // cannot.
  struct row {
    // Each row loosens a single test, by a huge tolerance or a limit of one iteration. The other
    // tolerances are 0 and the other limits 100, which one step cannot reach.
    int code;
    double tol_obj, tol_grad, tol_param;
    std::size_t max_iterations;
    double tol_rel_obj, tol_rel_grad;
    const char* message;
  } rows[] = {
      {20, 1e10, 0, 0, 100, 0, 0,
       "Convergence detected: absolute change in objective function was "
       "below tolerance"},
      {30, 0, 1e10, 0, 100, 0, 0,
       "Convergence detected: gradient norm is below tolerance"},
      {10, 0, 0, 1e10, 100, 0, 0,
       "Convergence detected: absolute parameter change was below "
       "tolerance"},
      {40, 0, 0, 0, 1, 0, 0,
       "Maximum number of iterations hit, may not be at an optima"},
      {21, 0, 0, 0, 100, 1e30, 0,
       "Convergence detected: relative change in objective function was "
       "below tolerance"},
      {31, 0, 0, 0, 100, 0, 1e30,
       "Convergence detected: relative gradient magnitude is below "
       "tolerance"},
  };
  for (const row& r : rows) {
    // A new search for each row, because a step changes the point, the history and the iteration
    // count.
    lbfgs_search search(svc_test::pair3_model(), {1.0, 1.0, 1.0}, {});
    // A reference into the search, so the assignments below take effect, provided they come before
    // step().
    auto& conv = search.convergence_options();
    conv.objective_tolerance = r.tol_obj;
    conv.gradient_tolerance = r.tol_grad;
    conv.param_tolerance = r.tol_param;
    conv.max_iterations = r.max_iterations;
    conv.relative_objective_tolerance = r.tol_rel_obj;
    conv.relative_gradient_tolerance = r.tol_rel_grad;
    EXPECT_EQ(search.step(), r.code);
    EXPECT_EQ(step_status_message(r.code), r.message);
    EXPECT_EQ(search.iter_num(), 1u);
    // The step that ended the run still moved the point.
    EXPECT_LT(search.curr_f(), search.prev_f());
  }
  // Code 0 means that the run goes on, so it has no message of its own and is treated like a
  // number that is not in use.
  EXPECT_EQ(step_status_message(0), "Unknown termination code");
  EXPECT_EQ(step_status_message(7), "Unknown termination code");
}

TEST(BFGSMinimizer, FailsAtOnceWhenTheFirstLineSearchFails) {
  // Every point but the start is refused, so the first line search cannot
  // find any step.
  scripted_model model = make_model(
      [](const std::vector<double>& x, std::vector<double>* g) -> double {
        // Exact comparison works because 1.0 reaches the model unchanged for the start, while a
        // trial has to differ from it in some coordinate.
        if (x[0] != 1.0 || x[1] != 1.0)
          throw std::domain_error("refused");
        return quadratic(x, g);
      });
  std::stringstream msgs;
  lbfgs_search search(model, {1.0, 1.0}, {}, &msgs);
  EXPECT_EQ(search.step(), -1);
  EXPECT_EQ(step_status_message(-1),
            "Line search failed to achieve a sufficient decrease, no more "
            "progress can be made");
  // No reset is noted: the first direction is already the steepest descent, so there is nothing to
  // fall back to and the step fails outright.
  EXPECT_EQ(search.note(), "");
  // The failed step leaves the current point at the start, and the history below gains no pair.
  EXPECT_EQ(search.curr_x(), (vec(2) << 1.0, 1.0).finished());
  EXPECT_TRUE(search.get_qnupdate().history().empty());
  // The start and 1 + max_restarts trials at the first step.
  EXPECT_EQ(search.grad_evals(), 1u + 11u);
  // The reason for each refused trial still goes to the stream, though the status only says that
  // the line search failed.
  EXPECT_NE(msgs.str().find("refused\n"), std::string::npos);
}

TEST(BFGSMinimizer, ResetsToSteepestDescentAfterALaterLineSearchFails) {
  // Captured by reference so that the test can switch refusals on between two steps. Each refused
  // call uses one up, after which the model works again.
  int refuse = 0;
  scripted_model model = make_model(
      [&refuse](const std::vector<double>& x, std::vector<double>* g) {
        if (refuse > 0) {
          --refuse;
          throw std::domain_error("refused");
        }
        return quadratic(x, g);
      });
  lbfgs_search search(model, {1.0, 1.0}, {});
  // Zero until the first step has chosen a trial size.
  EXPECT_EQ(search.alpha0(), 0.0);
  ASSERT_EQ(search.step(), 0);
  EXPECT_EQ(search.alpha0(), 1e-3);
  EXPECT_EQ(search.note(), "");
  // Taken before the refusals are switched on, as the base for the count at the end.
  const std::size_t evals = search.grad_evals();
  // The whole first line search of iteration 2 (its first trial and
  // max_restarts reductions) is refused; the retry along -g is not.
  refuse = 11;
  const int status = search.step();
  // Any status but failure will do, since the retried step may also happen to meet a stopping
  // test.
  EXPECT_NE(status, -1);
  EXPECT_EQ(search.note(), "LS failed, Hessian reset");
  // The same first trial as in iteration 1: after a reset the search starts over with its initial
  // step size.
  EXPECT_EQ(search.alpha0(), 1e-3);
  // One pair and not two: the reset threw away the pair from iteration 1, and the retried step
  // stored a new one.
  EXPECT_EQ(search.get_qnupdate().history().size(), 1u);
  // Strictly more than 11, because the retry needs at least one evaluation beyond the refused
  // ones.
  EXPECT_GT(search.grad_evals(), evals + 11);
  // The rescaled direction times its factor is still the step taken.
  EXPECT_NEAR(search.prev_step_size(),
              (search.curr_x() - search.prev_x()).norm(), 1e-12);
}

TEST(BFGSMinimizer, BothUpdatesReachTheModeOfTheQuadratic) {
  // The pair model's mode is its posterior mean.
  const svc_test::pair_data& d = svc_test::pair3();
  // With a normal prior and a normal measurement the mode is the mean weighted by the precisions.
  // A prior mean of 0 and a y of 2, both with deviation 1, would give (0 + 2) / (1 + 1) = 1.
  std::vector<double> mode;
  for (std::size_t i = 0; i < d.y.size(); ++i) {
    const double p0 = 1 / (d.prior_std[i] * d.prior_std[i]);
    const double p1 = 1 / (d.y_std[i] * d.y_std[i]);
    mode.push_back((d.prior_mean[i] * p0 + d.y[i] * p1) / (p0 + p1));
  }
  // Generic because the two searches have different types. It steps until the status is no longer
  // 0 and then compares the point with the mode.
  const auto run = [&](auto& search) {
    int status = 0;
    while (status == 0) {
      status = search.step();
      // The first iteration is left out because its trial size is the fixed initial one and not
      // interpolated.
      if (search.iter_num() > 1) {
        // The interpolated first trial lies in [1.01 minimum_step, 1].
        EXPECT_GE(search.alpha0(), 1.01e-12);
        EXPECT_LE(search.alpha0(), 1.0);
      }
    }
    // Rules out a failed line search. The iteration limit also has a positive code, so it is the
    // comparison below that shows the mode was reached.
    EXPECT_GT(status, 0);
    for (std::size_t i = 0; i < mode.size(); ++i)
      EXPECT_NEAR(search.curr_x()[i], mode[i], 1e-6);
  };
  lbfgs_search lbfgs(svc_test::pair3_model(), {3.0, -2.0, 5.0}, {});
  run(lbfgs);
  BFGSLineSearch<vela::model::model_base, BFGSUpdate_HInv<>> bfgs(
      svc_test::pair3_model(), {3.0, -2.0, 5.0}, {});
  run(bfgs);
}

TEST(BFGSMinimizer, LBFGSIterationsAllocateNothingOnceTheHistoryIsFull) {
  // A 40-coordinate pair model with varied scales takes L-BFGS well over
  // a dozen iterations; with every tolerance 0 only a failure stops it.
  svc_test::pair_data data;
  // The remainders spread the scales: prior_std runs from 1 to 3 and y_std from 0.05 to 0.8. Total
  // precisions then range from about 1.7 to 401, which keeps the minimiser from finishing in a few
  // steps.
  for (int i = 0; i < 40; ++i) {
    data.y.push_back(std::sin(0.7 * i));
    data.prior_mean.push_back(0.1 * std::cos(1.3 * i));
    data.prior_std.push_back(1.0 + 0.5 * ((i * 7) % 5));
    data.y_std.push_back(0.05 + 0.25 * ((i * 3) % 4));
  }
  // new_model returns a reference to an object that the caller has to delete, so its address goes
  // straight into the owning pointer.
  const std::unique_ptr<vela::model::model_base> model(
      &new_model(data.context(), 0u, nullptr));
  std::stringstream msgs;
  lbfgs_search search(*model, std::vector<double>(40, 1.0), {}, &msgs);
  auto& conv = search.convergence_options();
  conv.objective_tolerance = conv.gradient_tolerance = conv.param_tolerance
      = conv.relative_objective_tolerance = conv.relative_gradient_tolerance
      = 0;
  // The first iterations fill the history of 5 pairs and size every
  // buffer.
  for (int k = 0; k < 6; ++k)
    ASSERT_EQ(search.step(), 0) << "iteration " << k + 1;
  // Read only after six steps: with room for five pairs, the steps measured below have to replace
  // old pairs instead of adding to the history.
  const std::size_t before = heap_counter::allocations();
  // The checks may stay inside the measured part, because the text after << is built only when one
  // fails.
  for (int k = 0; k < 6; ++k)
    ASSERT_EQ(search.step(), 0) << "iteration " << k + 7;
  EXPECT_EQ(heap_counter::allocations() - before, 0u);
  // An empty stream shows that no evaluation failed on the way.
  EXPECT_EQ(msgs.str(), "");
}
