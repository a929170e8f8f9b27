#include "vela/optimization/wolfe_line_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using vec = Eigen::VectorXd;
using vela::optimization::CubicInterp;
using vela::optimization::WolfeLineSearch;
using vela::optimization::WolfLSZoom;

/** A one-dimensional objective phi(a) along p = 1 from x0 = 0 that records
    every trial step. An empty optional value marks a failed evaluation. */
struct recording_line {
  std::function<bool(double, double&, double&)> phi;
  std::vector<double> trials;

  int operator()(const vec& x, double& f, vec& g) {
    trials.push_back(x[0]);
    g.resize(1);
    double slope = 0;
    if (!phi(x[0], f, slope))
      return 1;
    g[0] = slope;
    return 0;
  }
};

recording_line quadratic(double minimiser) {
  return {[minimiser](double a, double& f, double& d) {
            f = (a - minimiser) * (a - minimiser);
            d = 2 * (a - minimiser);
            return true;
          },
          {}};
}

struct search_result {
  int code;
  double alpha;
  double f1;
};

search_result search(recording_line& line, double alpha, double c2,
                     double max_iterations = 20, double max_restarts = 10) {
  vec x0 = vec::Zero(1), p = vec::Ones(1), x1(1), g1(1), g0(1);
  double f0 = 0;
  line.phi(0.0, f0, g0[0]);
  double f1 = 0;
  const int code = WolfeLineSearch(line, alpha, x1, f1, g1, p, x0, f0, g0,
                                   1e-4, c2, 1e-12, max_iterations,
                                   max_restarts);
  return {code, alpha, f1};
}

}  // namespace

TEST(CubicInterp, ReturnsTheMinimiserOfTheFittedCubicOnTheInterval) {
  struct row {
    double df0, x1, f1, df1, lo, hi, expected;
  } rows[] = {
      // c(t) = -t + t^3/2 - ... : the interior stationary point sqrt(2/3)
      // lies below both ends.
      {-1, 1, -0.5, 0.5, 0, 1, std::sqrt(2.0 / 3.0)},
      // The data fit c(t) = t^2 - t (A = 0): no stationary point
      // qualifies and c(0) = c(1), so the lower end.
      {-1, 1, 0, 1, 0, 1, 0},
      // The same quadratic on [0, 2]: c(2) = 2 > c(0), so 0 again, and on
      // [-1, 0.25] the ends give 2 and -0.1875: the upper end.
      {-1, 1, 0, 1, 0, 2, 0},
      {-1, 1, 0, 1, -1, 0.25, 0.25},
      // c(t) = t^3/3 - t (df0 = -1, c(1) = -2/3, c'(1) = 0): the local
      // minimum at t = 1 is inside [0, 3] but c(3) = 6 is not lower; on
      // [0, 0.5] the minimum is at the end 0.5.
      {-1, 1, -2.0 / 3.0, 0, 0, 3, 1},
      {-1, 1, -2.0 / 3.0, 0, 0, 0.5, 0.5},
  };
  for (const row& r : rows)
    EXPECT_NEAR(CubicInterp(r.df0, r.x1, r.f1, r.df1, r.lo, r.hi), r.expected,
                1e-14)
        << "df0 " << r.df0 << " f1 " << r.f1 << " df1 " << r.df1 << " on ["
        << r.lo << ", " << r.hi << "]";
}

TEST(WolfeLineSearch, TakesTheBracketingAndZoomStepsOfTheWorkedExamples) {
  // phi(a) = (a - m)^2 from phi(0) = m^2, phi'(0) = -2m.
  struct row {
    const char* what;
    double minimiser, alpha, c2;
    std::vector<double> trials;
    double accepted;
  } rows[] = {
      {"a first step at the minimiser is taken as it is", 1, 1, 0.9, {1}, 1},
      // c2 = 0.9 accepts a = 1: |phi'(1)| = 4 <= 0.9 * 6.
      {"loose curvature: accepted while growing", 3, 1e-3, 0.9,
       {1e-3, 1e-2, 0.1, 1}, 1},
      // c2 = 0.1: a = 1 is too steep and a = 10 fails sufficient decrease;
      // the bracket [1, 10] with phi = 4, 49 and phi' = -4, 14 holds a
      // quadratic, which the zoom's cubic reproduces: the minimiser 3.
      {"tight curvature: zoom on the bracket [1, 10]", 3, 1e-3, 0.1,
       {1e-3, 1e-2, 0.1, 1, 10, 3}, 3},
      // a = 1 already increases phi (phi(1) = 0.36 > phi(0) = 0.16): zoom
      // on [1e-12, 1], the start point's value and slope standing for
      // 1e-12; the cubic through quadratic data lands on the minimiser.
      {"first trial overshoots: zoom from the start point", 0.4, 1, 0.1,
       {1, 0.4}, 0.4},
  };
  for (row& r : rows) {
    recording_line line = quadratic(r.minimiser);
    const search_result res = search(line, r.alpha, r.c2);
    EXPECT_EQ(res.code, 0) << r.what;
    ASSERT_EQ(line.trials.size(), r.trials.size()) << r.what;
    for (std::size_t i = 0; i < r.trials.size(); ++i)
      EXPECT_NEAR(line.trials[i], r.trials[i], 1e-9 * r.trials[i]) << r.what;
    EXPECT_NEAR(res.alpha, r.accepted, 1e-9) << r.what;
  }
}

TEST(WolfeLineSearch, AcceptedStepsMeetBothStrongWolfeConditions) {
  // phi(a) = exp(a) - 4a has its minimum at log 4; the searches end at
  // different points depending on c2, all of which must satisfy
  //   phi(a) <= phi(0) + c1 a phi'(0) and |phi'(a)| <= c2 |phi'(0)|.
  for (double c2 : {0.9, 0.5, 0.1, 1e-3}) {
    for (double alpha : {1e-3, 0.5, 5.0}) {
      recording_line line{[](double a, double& f, double& d) {
                            f = std::exp(a) - 4 * a;
                            d = std::exp(a) - 4;
                            return true;
                          },
                          {}};
      const search_result res = search(line, alpha, c2);
      ASSERT_EQ(res.code, 0) << "c2 " << c2 << " alpha " << alpha;
      const double a = res.alpha;
      EXPECT_LE(std::exp(a) - 4 * a, 1 + 1e-4 * a * (-3));
      EXPECT_LE(std::fabs(std::exp(a) - 4), c2 * 3 + 1e-12);
      EXPECT_DOUBLE_EQ(res.f1, std::exp(a) - 4 * a);
    }
  }
}

TEST(WolfeLineSearch, FailsAfterTwentyEnlargementsOfAnEndlessDescent) {
  recording_line line{[](double a, double& f, double& d) {
                        f = -a;
                        d = -1;
                        return true;
                      },
                      {}};
  const search_result res = search(line, 1e-3, 0.9);
  EXPECT_EQ(res.code, 1);
  EXPECT_EQ(res.alpha, 1e-3);
  ASSERT_EQ(line.trials.size(), 20u);
  for (int i = 0; i < 20; ++i)
    EXPECT_NEAR(line.trials[i], 1e-3 * std::pow(10.0, i),
                1e-12 * line.trials[i]);
  // No enlargement allowed: fails without evaluating.
  recording_line none = line;
  none.trials.clear();
  EXPECT_EQ(search(none, 1e-3, 0.9, 0).code, 1);
  EXPECT_TRUE(none.trials.empty());
}

TEST(WolfeLineSearch, HalvesTowardsTheLastGoodStepAfterFailedEvaluations) {
  // Every evaluation fails: the trial halves towards min_alpha, and after
  // max_restarts reductions the search gives up with alpha unchanged.
  recording_line broken{[](double a, double& f, double& d) {
                          if (a == 0.0) {
                            f = 0;
                            d = -1;
                            return true;
                          }
                          return false;
                        },
                        {}};
  const search_result res = search(broken, 1.0, 0.9, 20, 3);
  EXPECT_EQ(res.code, 1);
  EXPECT_EQ(res.alpha, 1.0);
  const double m = 1e-12;
  const std::vector<double> expected
      = {1.0, (m + 1.0) / 2, (m + (m + 1.0) / 2) / 2,
         (m + (m + (m + 1.0) / 2) / 2) / 2};
  ASSERT_EQ(broken.trials.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_DOUBLE_EQ(broken.trials[i], expected[i]);

  // Failing beyond a = 2 on phi(a) = (a - 3)^2 with c2 = 0.1: the step 10
  // fails and is pulled back towards 1 (the last good step): 5.5, 3.25,
  // 2.125 fail, then 1.5625 is evaluated and, being below phi(1) with a
  // negative slope, becomes the next low point.
  recording_line fenced{[](double a, double& f, double& d) {
                          if (a > 2)
                            return false;
                          f = (a - 3) * (a - 3);
                          d = 2 * (a - 3);
                          return true;
                        },
                        {}};
  search(fenced, 1e-3, 0.1);
  ASSERT_GE(fenced.trials.size(), 9u);
  const std::vector<double> first
      = {1e-3, 1e-2, 0.1, 1, 10, 5.5, 3.25, 2.125, 1.5625};
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_NEAR(fenced.trials[i], first[i], 1e-12 * first[i]);
}

TEST(WolfLSZoom, BisectsOnEveryFifthTrialAndNearTheEnds) {
  // A bracket whose every trial fails sufficient decrease keeps its low
  // end (0, 0, -1) and makes each trial a the new high end (a, a/2, 1).
  // Those data scale with the bracket, so each interpolated trial is the
  // same fraction r of the last (the cubic's minimiser on [0, 1] with
  // phi(1) = 1/2, phi'(1) = 1: e1 = -3/2, e2 = sqrt(13)/2,
  // r = 1 - (5/2 + e2) / (2 + 2 e2)); the fifth trial must instead be the
  // midpoint of [0, fourth trial]. It is made acceptable to end the search.
  int calls = 0;
  recording_line line{[&calls](double a, double& f, double& d) {
                        ++calls;
                        f = calls == 5 ? -1.0 : a / 2;
                        d = calls == 5 ? 0.0 : 1.0;
                        return true;
                      },
                      {}};
  vec x0 = vec::Zero(1), p = vec::Ones(1), x1(1), g1(1);
  double alpha = 0, f1 = 0;
  const int code = WolfLSZoom(alpha, x1, f1, g1, line, x0, 0.0, -1e-4, -0.9,
                              p, 0.0, 0.0, -1.0, 1.0, 0.5, 1.0, 1e-16);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(line.trials.size(), 5u);
  const double e2 = std::sqrt(13.0) / 2;
  const double r = 1 - (2.5 + e2) / (2 + 2 * e2);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(line.trials[k], std::pow(r, k + 1), 1e-12) << "trial " << k;
  EXPECT_EQ(line.trials[4], line.trials[3] / 2);
  EXPECT_EQ(alpha, line.trials[4]);

  // A failed evaluation is retried halfway towards the smaller end within
  // the same iteration: the retry is not an iteration of its own, so the
  // bisection still falls on the fifth iteration, the sixth evaluation.
  calls = 0;
  recording_line failing_once{[&calls](double a, double& f, double& d) {
                                ++calls;
                                f = calls == 6 ? -1.0 : a / 2;
                                d = calls == 6 ? 0.0 : 1.0;
                                return calls != 1;
                              },
                              {}};
  alpha = 0;
  EXPECT_EQ(WolfLSZoom(alpha, x1, f1, g1, failing_once, x0, 0.0, -1e-4, -0.9,
                       p, 0.0, 0.0, -1.0, 1.0, 0.5, 1.0, 1e-16),
            0);
  ASSERT_EQ(failing_once.trials.size(), 6u);
  EXPECT_NEAR(failing_once.trials[0], r, 1e-12);
  EXPECT_EQ(failing_once.trials[1], failing_once.trials[0] / 2);
  for (int k = 2; k < 5; ++k)
    EXPECT_NEAR(failing_once.trials[k], r / 2 * std::pow(r, k - 1), 1e-12)
        << "trial " << k;
  EXPECT_EQ(failing_once.trials[5], failing_once.trials[4] / 2);
  EXPECT_EQ(alpha, failing_once.trials[5]);

  // With a zero slope at the high end the cubic's minimum is that end
  // itself, outside the 1% margin: the first trial is the midpoint.
  recording_line flat = quadratic(1.0);
  alpha = 0;
  WolfLSZoom(alpha, x1, f1, g1, flat, x0, 1.0, -2e-4, -0.18, p, 0.0, 1.0,
             -2.0, 1.0, 0.0, 0.0, 1e-16);
  ASSERT_FALSE(flat.trials.empty());
  EXPECT_EQ(flat.trials[0], 0.5);
}

TEST(WolfLSZoom, GivesUpOnABracketThatCanNoLongerShrink) {
  // Brackets of adjacent doubles (a few ulp apart): the midpoint equals an
  // end, so without a stop the zoom would evaluate it forever. Each must
  // end with the failure code after a bounded number of evaluations.
  const double one = 1.0;
  const double ulp = std::nextafter(one, 2.0) - one;
  for (double width : {ulp, 2 * ulp, 4 * ulp, 16 * ulp}) {
    recording_line worse{[](double, double& f, double& d) {
                           f = 1;
                           d = 1;
                           return true;
                         },
                         {}};
    vec x0 = vec::Zero(1), p = vec::Ones(1), x1(1), g1(1);
    double alpha = 0, f1 = 0;
    const int code
        = WolfLSZoom(alpha, x1, f1, g1, worse, x0, 0.0, -1e-4, -0.9, p, one,
                     0.5, -1.0, one + width, 0.6, -1.0, 1e-16);
    EXPECT_EQ(code, 1) << "width " << width;
    EXPECT_LE(worse.trials.size(), 100u) << "width " << width;
  }
  // Failed evaluations at every trial pull the step towards the smaller
  // end until it reaches it.
  recording_line broken{[](double, double&, double&) { return false; }, {}};
  vec x0 = vec::Zero(1), p = vec::Ones(1), x1(1), g1(1);
  double alpha = 0, f1 = 0;
  EXPECT_EQ(WolfLSZoom(alpha, x1, f1, g1, broken, x0, 0.0, -1e-4, -0.9, p,
                       1.0, 0.5, -1.0, 2.0, 0.6, 1.0, 1e-16),
            1);
  EXPECT_LE(broken.trials.size(), 100u);
}
