// The warm-up window schedule and the variance and covariance estimators.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/covar_adaptation.hpp"
#include "vela/mcmc/var_adaptation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using vela::mcmc::covar_adaptation;
using vela::mcmc::var_adaptation;
using window = std::pair<unsigned, unsigned>;  // first and last counter

// Runs the schedule over its whole warm-up with one-coordinate draws and
// returns the counter ranges of the windows that updated the metric.
std::vector<window> windows_of(var_adaptation& a, unsigned num_warmup) {
  std::vector<window> out;
  Eigen::VectorXd var = Eigen::VectorXd::Ones(1);
  Eigen::VectorXd q(1);
  // Draws before init_buffer are not collected, so the first window opens at that counter.
  unsigned first = a.init_buffer();
  for (unsigned i = 0; i < num_warmup; ++i) {
    q << static_cast<double>(i % 7);
    // Each call advances the counter by one, so i is the counter of this draw, and true marks the
    // last draw of a window.
    if (a.learn_variance(var, q)) {
      out.emplace_back(first, i);
      first = i + 1;
    }
  }
  return out;
}

TEST(WindowSchedule, WindowsAndWarningsForSeveralWarmupLengths) {
  const std::vector<std::string> reduce_head{
      "WARNING: There aren't enough warmup iterations to fit the",
      "         three stages of adaptation as currently configured.",
      "         Reducing each adaptation stage to 15%/75%/10% of",
      "         the given number of warmup iterations:"};
  auto reduced = [&](unsigned i, unsigned w, unsigned t) {
    std::vector<std::string> lines = reduce_head;
    lines.push_back("           init_buffer = " + std::to_string(i));
    lines.push_back("           adapt_window = " + std::to_string(w));
    lines.push_back("           term_buffer = " + std::to_string(t));
    lines.push_back("");
    return lines;
  };
  // The warning for the single window over warm-up iterations first to
  // last (counted from 1) of n that collects nothing; kept names the metric
  // that stays; a reduced schedule also suggests a longer warm-up.
  auto unused = [](unsigned first, unsigned last, unsigned n,
                   const std::string& kept, bool reduced_stages) {
    return std::vector<std::string>{
        "WARNING: The adaptation window over warmup iterations "
            + std::to_string(first) + " to " + std::to_string(last) + " of "
            + std::to_string(n),
        "         ends fewer than 5 iterations before the end of warmup, "
        "too few",
        "         to tune a step size for a new metric, so its draws are "
        "not used",
        "         and the metric stays " + kept,
        std::string("         To avoid this, ")
            + (reduced_stages ? "use num_warmup >= 50, or " : "")
            + "set term_buffer >= 5",
        "         with init_buffer + window + term_buffer <= num_warmup.",
        ""};
  };
  auto join = [](std::vector<std::string> a,
                 const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string initial = "the initial one.";
  struct {
    unsigned num_warmup, init, term, base;
    std::vector<window> windows;
    std::vector<std::string> info;
  } cases[] = {
      {1000,
       75,
       50,
       25,
       {{75, 99}, {100, 149}, {150, 249}, {250, 449}, {450, 949}},
       {}},
      {2000,
       75,
       50,
       25,
       {{75, 99}, {100, 149}, {150, 249}, {250, 449}, {450, 849}, {850, 1949}},
       {}},
      {200, 75, 50, 25, {{75, 99}, {100, 149}}, {}},
      {150, 75, 50, 25, {{75, 99}}, {}},
      // Five iterations after the last window are enough.
      {1000,
       75,
       5,
       25,
       {{75, 99}, {100, 149}, {150, 249}, {250, 449}, {450, 994}},
       {}},
      // Without a terminal buffer, or with fewer than five iterations,
      // the last window collects nothing, and the one before it gives the
      // metric: 450-999 here, 450-995 with four, 30-97 after 10-29 with
      // two, and the only one, 75-99, in the case after.
      {1000,
       75,
       0,
       25,
       {{75, 99}, {100, 149}, {150, 249}, {250, 449}},
       {"WARNING: The adaptation window over warmup iterations 451 to 1000 "
        "of 1000",
        "         ends fewer than 5 iterations before the end of warmup, too "
        "few",
        "         to tune a step size for a new metric, so its draws are not "
        "used",
        "         and the metric stays the one estimated over iterations 251 "
        "to 450.",
        "         To avoid this, set term_buffer >= 5",
        "         with init_buffer + window + term_buffer <= num_warmup.",
        ""}},
      {1000,
       75,
       4,
       25,
       {{75, 99}, {100, 149}, {150, 249}, {250, 449}},
       unused(451, 996, 1000,
              "the one estimated over iterations 251 to 450.", false)},
      {100,
       10,
       2,
       20,
       {{10, 29}},
       unused(31, 98, 100, "the one estimated over iterations 11 to 30.",
              false)},
      {100, 75, 0, 25, {}, unused(76, 100, 100, initial, false)},
      // The first window closes three iterations before the end, and the
      // stretched one after it at the end: both collect nothing.
      {20,
       0,
       0,
       17,
       {},
       {"WARNING: The adaptation windows over warmup iterations 1 to 20 of "
        "20",
        "         end fewer than 5 iterations before the end of warmup, too "
        "few",
        "         to tune a step size for a new metric, so their draws are "
        "not used",
        "         and the metric stays the initial one.",
        "         To avoid this, set term_buffer >= 5",
        "         with init_buffer + window + term_buffer <= num_warmup.",
        ""}},
      // Reduced, 20 to 49 iterations leave 2 to 4 after the only window,
      // too few to tune a step size for its metric: it collects nothing.
      {20,
       75,
       50,
       25,
       {},
       join(reduced(3, 15, 2), unused(4, 18, 20, initial, true))},
      {30,
       75,
       50,
       25,
       {},
       join(reduced(4, 23, 3),
            {"WARNING: The adaptation window over warmup iterations 5 to 27 "
             "of 30",
             "         ends fewer than 5 iterations before the end of warmup, "
             "too few",
             "         to tune a step size for a new metric, so its draws are "
             "not used",
             "         and the metric stays the initial one.",
             "         To avoid this, use num_warmup >= 50, or set "
             "term_buffer >= 5",
             "         with init_buffer + window + term_buffer <= num_warmup.",
             ""})},
      {49,
       75,
       50,
       25,
       {},
       join(reduced(7, 38, 4), unused(8, 45, 49, initial, true))},
      {50, 75, 50, 25, {{7, 44}}, reduced(7, 38, 5)},
      {59, 75, 50, 25, {{8, 53}}, reduced(8, 46, 5)},
      {100, 75, 50, 25, {{15, 89}}, reduced(15, 75, 10)},
      {149, 75, 50, 25, {{22, 134}}, reduced(22, 113, 14)},
      {19,
       75,
       50,
       25,
       {},
       {"WARNING: No variance estimation is",
        "         performed for num_warmup < 20", ""}},
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.num_warmup) + " "
                              + std::to_string(c.init) + " "
                              + std::to_string(c.term) + " "
                              + std::to_string(c.base);
    var_adaptation a(1);
    svc_test::recording_logger logger;
    a.set_window_params(c.num_warmup, c.init, c.term, c.base, logger);
    EXPECT_EQ(logger.at("info"), c.info) << label;
    EXPECT_EQ(logger.entries.size(), c.info.size()) << label;
    EXPECT_EQ(windows_of(a, c.num_warmup), c.windows) << label;
  }
}

TEST(WindowSchedule, WindowWithoutDrawsIsNotReportedAsUnused) {
  // A base window of 0 closes its first window before any draw; with a
  // terminal buffer of 2 it does so near the end, but no draws are lost
  // there that a longer buffer would have used for a metric.
  var_adaptation a(1);
  svc_test::recording_logger logger;
  a.set_window_params(100, 98, 2, 0, logger);
  EXPECT_TRUE(logger.entries.empty());
}

TEST(WindowSchedule, CovarianceWarningNamesItsEstimator) {
  covar_adaptation a(1);
  svc_test::recording_logger logger;
  // Ten iterations are below the minimum of 20, which triggers the message that names the
  // estimator.
  a.set_window_params(10, 75, 50, 25, logger);
  EXPECT_EQ(logger.at("info").at(0), "WARNING: No covariance estimation is");
}

TEST(WindowSchedule, HugeStagesDoNotWrapIntoAFittingSchedule) {
  // 3000000000 * 3 wraps to 410065408 in 32 bits, which would "fit" a
  // warm-up of 1000000000; in 64 bits it does not, and the stages are
  // reduced.
  var_adaptation a(1);
  svc_test::recording_logger logger;
  a.set_window_params(1000000000u, 3000000000u, 3000000000u, 3000000000u,
                      logger);
  ASSERT_FALSE(logger.entries.empty());
  EXPECT_EQ(logger.entries[0].second,
            "WARNING: There aren't enough warmup iterations to fit the");
  // The buffers are 15% and 10% of 1000000000, and the window takes the remaining 750000000.
  EXPECT_EQ(a.init_buffer(), 150000000u);
  EXPECT_EQ(a.term_buffer(), 100000000u);
  EXPECT_EQ(a.base_window(), 750000000u);
}

TEST(VarAdaptation, RegularisedEstimateOfAWindow) {
  // 100 draws in one window: coordinate 0 alternates 0 and 4 (... sample
  // variance 100 * 4 / 99), coordinate 1 is constant.
  var_adaptation a(2);
  vela::callbacks::logger logger;
  // The stages fill the warm-up exactly, 0 + 100 + 50, so the only window covers counters 0 to 99.
  a.set_window_params(150, 0, 50, 100, logger);
  Eigen::VectorXd var = Eigen::VectorXd::Ones(2);
  Eigen::VectorXd q(2);
  bool updated = false;
  for (int i = 0; i < 100; ++i) {
    q << (i % 2 ? 4.0 : 0.0), 3.0;
    updated = a.learn_variance(var, q);
    if (i < 99) {
      ASSERT_FALSE(updated);
    }
  }
  ASSERT_TRUE(updated);
  const double sample_var = 100 * 4.0 / 99;  // mean 2, each deviation^2 4
  // With n = 100 the estimate keeps 100/105 of the variance and adds 1e-3 * 5/105, so 4.0404
  // becomes about 3.8481.
  EXPECT_NEAR(var(0), sample_var * 100 / 105 + 1e-3 * 5 / 105, 1e-12);
  // A constant coordinate has variance 0; the added term alone keeps its metric entry positive.
  EXPECT_NEAR(var(1), 1e-3 * 5 / 105, 1e-15);
  // The estimator is emptied at the window's end, so the next window starts from its own draws.
  EXPECT_EQ(a.estimator().num_draws(), 0);
}

TEST(VarAdaptation, SingleDrawWindowShrinksThePreviousMetric) {
  var_adaptation a(1);
  vela::callbacks::logger logger;
  a.set_window_params(30, 2, 27, 1, logger);  // one window: counter 2
  Eigen::VectorXd var(1);
  var << 3;
  Eigen::VectorXd q(1);
  q << 8;
  EXPECT_FALSE(a.learn_variance(var, q));
  EXPECT_FALSE(a.learn_variance(var, q));
  EXPECT_TRUE(a.learn_variance(var, q));
  // One draw has no sample variance, so the previous value 3 takes its place with weight 1/6,
  // giving about 0.50083; the draw 8 has no effect.
  EXPECT_DOUBLE_EQ(var(0), 3.0 / 6 + 1e-3 * 5 / 6);
}

TEST(VarAdaptation, EmptyWindowLeavesTheMetricAsItWas) {
  // A base window of 0 closes a window before any draw was added; the
  // metric must not collapse to the regulariser 1e-3.
  for (unsigned init : {5u, 1u}) {
    var_adaptation a(2);
    vela::callbacks::logger logger;
    a.set_window_params(100, init, 10, 0, logger);
    Eigen::VectorXd var(2);
    var << 2, 0.5;
    Eigen::VectorXd q(2);
    q << 1, 1;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(a.learn_variance(var, q)) << i;
    EXPECT_EQ(var, Eigen::Vector2d(2, 0.5)) << init;
  }
  covar_adaptation c(2);
  vela::callbacks::logger logger;
  c.set_window_params(100, 5, 10, 0, logger);
  Eigen::MatrixXd covar(2, 2);
  covar << 2, 0.1, 0.1, 1;
  // learn_covariance updates its argument in place, so the comparison needs a copy taken first.
  const Eigen::MatrixXd before = covar;
  Eigen::VectorXd q(2);
  q << 1, 1;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(c.learn_covariance(covar, q));
  EXPECT_EQ(covar, before);
}

TEST(CovarAdaptation, CorrelatedDrawsKeepOffDiagonalAndGainOnTheDiagonal) {
  covar_adaptation a(2);
  vela::callbacks::logger logger;
  a.set_window_params(150, 0, 50, 100, logger);
  Eigen::MatrixXd covar = Eigen::MatrixXd::Identity(2, 2);
  Eigen::VectorXd q(2);
  bool updated = false;
  for (int i = 0; i < 100; ++i) {
    const double x = (i % 2 ? 4.0 : 0.0);
    q << x, 2 * x;  // perfectly correlated
    updated = a.learn_covariance(covar, q);
  }
  ASSERT_TRUE(updated);
  const double v = 100 * 4.0 / 99;
  const double shrink = 100.0 / 105, add = 1e-3 * 5 / 105;
  EXPECT_NEAR(covar(0, 0), v * shrink + add, 1e-12);
  EXPECT_NEAR(covar(1, 1), 4 * v * shrink + add, 1e-12);
  EXPECT_NEAR(covar(0, 1), 2 * v * shrink, 1e-12);
  EXPECT_NEAR(covar(1, 0), 2 * v * shrink, 1e-12);
  // Without the added term the matrix, v times (1, 2; 2, 4), is singular. The gain on the diagonal
  // makes it positive definite, so the Cholesky factor has a positive diagonal, whose smaller
  // entry is about 0.015.
  EXPECT_GT(covar.llt().matrixL().toDenseMatrix().diagonal().minCoeff(), 0);
}

TEST(VarAdaptation, InfiniteDrawOverflowsAtTheWindowsEndNotBefore) {
  const std::string message
      = "Numerical overflow in metric adaptation. This occurs when the "
        "sampler encounters extreme values on the unconstrained space; this "
        "may happen when the posterior density function is too wide or "
        "improper. There may be problems with your model specification.";
  var_adaptation a(1);
  vela::callbacks::logger logger;
  a.set_window_params(30, 0, 20, 10, logger);  // one window: counters 0-9
  Eigen::VectorXd var = Eigen::VectorXd::Ones(1);
  Eigen::VectorXd q(1);
  for (int i = 0; i < 9; ++i) {
    // The infinity enters at counter 3, but the calls up to counter 8 still return false: the
    // estimate is checked only when the window closes.
    q << (i == 3 ? INFINITY : 1.0 * i);
    EXPECT_FALSE(a.learn_variance(var, q));
  }
  q << 1;
  // A try block is used rather than EXPECT_THROW because the message text is compared as well.
  try {
    a.learn_variance(var, q);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), message);
  }
  EXPECT_EQ(a.window_counter(), 9u);  // not advanced

  covar_adaptation c(1);
  c.set_window_params(30, 0, 20, 10, logger);
  Eigen::MatrixXd covar = Eigen::MatrixXd::Identity(1, 1);
  for (int i = 0; i < 9; ++i) {
    q << (i == 3 ? INFINITY : 1.0 * i);
    c.learn_covariance(covar, q);
  }
  // q still holds the finite 8 from the loop; the overflow comes from the draw added at counter 3.
  EXPECT_THROW(c.learn_covariance(covar, q), std::runtime_error);
}

}  // namespace
