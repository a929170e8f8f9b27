/*
 * Checks three numeric helpers against values worked out by hand: the log of a sum of
 * exponentials, the reshaping of a flat list into a matrix, and a solve with a prepared factor.
 * Infinite, NaN, empty and mismatched inputs are covered next to ordinary ones.
 */
#include "vela/lib/vela_math/math.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using namespace vela::math;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct lse_case {
  double a;
  double b;
  double expected;
};

TEST(LogSumExp, SpecialAndOrdinaryCases) {
  const lse_case cases[] = {
      {-inf, -inf, -inf},
      {-inf, 3.0, 3.0},
      {3.0, -inf, 3.0},
      {inf, 1.0, inf},
      {1.0, inf, inf},
      {inf, inf, inf},
      {0.0, 0.0, std::log(2.0)},
      {5.0, 5.0, 5.0 + std::log(2.0)},
      // Would overflow exp: 1000 + log(1 + e^-1).
      {1000.0, 999.0, 1000.0 + std::log1p(std::exp(-1.0))},
      {999.0, 1000.0, 1000.0 + std::log1p(std::exp(-1.0))},
      // Far apart: the smaller one vanishes.
      {-800.0, 10.0, 10.0},
      {std::log(2.0), std::log(3.0), std::log(5.0)},
  };
  for (const lse_case& c : cases) {
    const double got = log_sum_exp(c.a, c.b);
    // Subtracting equal infinities gives NaN, which no tolerance can judge, so infinite results
    // are compared exactly.
    if (std::isinf(c.expected)) {
      EXPECT_EQ(got, c.expected) << c.a << ", " << c.b;
    } else {
      // The tolerance is relative, a few units in the last place: about 4e-13 for results near
      // 1000.
      EXPECT_NEAR(got, c.expected, 4e-16 * std::fabs(c.expected))
          << c.a << ", " << c.b;
    }
  }
}

// The infinite cases matter most: a shortcut that returns the other argument for -inf, or inf for
// inf, must not swallow the NaN.
TEST(LogSumExp, NaNArgumentGivesNaN) {
  EXPECT_TRUE(std::isnan(log_sum_exp(nan, 1.0)));
  EXPECT_TRUE(std::isnan(log_sum_exp(1.0, nan)));
  EXPECT_TRUE(std::isnan(log_sum_exp(-inf, nan)));
  EXPECT_TRUE(std::isnan(log_sum_exp(inf, nan)));
}

// The list fills one column after another, giving rows (1, 3, 5) and (2, 4, 6).
TEST(ToMatrix, FillsColumnMajor) {
  const Eigen::MatrixXd m = to_matrix({1, 2, 3, 4, 5, 6}, 2, 3);
  ASSERT_EQ(m.rows(), 2);
  ASSERT_EQ(m.cols(), 3);
  EXPECT_EQ(m(0, 0), 1);
  EXPECT_EQ(m(1, 0), 2);
  EXPECT_EQ(m(0, 1), 3);
  EXPECT_EQ(m(1, 2), 6);
  // 0 * 4 equals the list's length of zero, so an empty shape is accepted.
  EXPECT_EQ(to_matrix({}, 0, 4).size(), 0);
}

TEST(ToMatrix, RejectsMismatchedOrNegativeShapes) {
  try {
    to_matrix({1, 2, 3}, 2, 2);
    FAIL() << "expected std::invalid_argument";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "to_matrix(array): rows * columns (4) and vector size (3) "
                 "must match in size");
  }
  // Two negative dimensions multiply to the right count.
  EXPECT_THROW(to_matrix({1, 2}, -1, -2), std::invalid_argument);
  // The product must not wrap around in int.
  EXPECT_THROW(to_matrix({1}, 65536, 65536), std::invalid_argument);
}

// By the inverse below, (8, 8) gives (3 - 2, -2 + 4) = (1, 2). The empty right side does not match
// the factor's two rows, yet must yield an empty result and no size error.
TEST(MdivideLeftLdlt, SolvesWithTheFactorAndAcceptsAnEmptyRightSide) {
  Eigen::MatrixXd a(2, 2);
  a << 4, 2, 2, 3;  // det 8, inverse [[3, -2], [-2, 4]] / 8
  const auto factor = make_ldlt_factor(a);
  const Eigen::VectorXd x = mdivide_left_ldlt(factor, Eigen::Vector2d(8, 8));
  EXPECT_NEAR(x(0), 1.0, 1e-15);
  EXPECT_NEAR(x(1), 2.0, 1e-15);
  EXPECT_EQ(mdivide_left_ldlt(factor, Eigen::VectorXd(0)).size(), 0);
}

}  // namespace
