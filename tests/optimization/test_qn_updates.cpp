#include "vela/optimization/bfgs_update.hpp"
#include "vela/optimization/lbfgs_update.hpp"

#include <gtest/gtest.h>

#include <boost/circular_buffer.hpp>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using vec = Eigen::VectorXd;
using mat = Eigen::MatrixXd;
using vela::optimization::BFGSUpdate_HInv;
using vela::optimization::LBFGSUpdate;

/** A small convex quadratic f(x) = x^T A x / 2, gradient A x. */
mat hessian3() {
  mat A(3, 3);
  A << 4, 1, 0.5, 1, 3, -0.25, 0.5, -0.25, 2;
  return A;
}

/** Steps s_1, s_2, ... of a made-up path; y_i = A s_i on the quadratic. */
std::vector<vec> steps3() {
  std::vector<vec> s;
  for (int i = 0; i < 7; ++i) {
    vec v(3);
    v << 1.0 + 0.1 * i, -0.5 + 0.3 * i * (i % 2 ? -1 : 1), 0.2 * (i + 1);
    s.push_back(v);
  }
  return s;
}

/** The inverse-Hessian product by the dense recursion written out:
    H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T over the pairs in
    order, from H0 = gamma I. */
vec direct_direction(const std::vector<vec>& ys, const std::vector<vec>& ss,
                     double gamma, const vec& g) {
  const Eigen::Index n = g.size();
  mat H = gamma * mat::Identity(n, n);
  for (std::size_t i = 0; i < ys.size(); ++i) {
    const double rho = 1.0 / ys[i].dot(ss[i]);
    const mat V = mat::Identity(n, n) - rho * ys[i] * ss[i].transpose();
    H = V.transpose() * H * V + rho * ss[i] * ss[i].transpose();
  }
  return -H * g;
}

}  // namespace

TEST(LBFGSUpdate, DirectionIsTheInverseHessianProductOfTheStoredPairs) {
  const mat A = hessian3();
  const std::vector<vec> s = steps3();
  vec g(3);
  g << 0.3, -1.2, 0.7;
  // Capacity 5 after 7 updates keeps pairs 3 to 7, with the initial
  // matrix scaled by gamma of the newest pair.
  for (std::size_t capacity : {1u, 3u, 5u, 10u}) {
    LBFGSUpdate<> update(capacity);
    update.update(A * s[0], s[0], true);
    for (std::size_t i = 1; i < s.size(); ++i)
      update.update(A * s[i], s[i], false);
    const std::size_t kept = std::min<std::size_t>(capacity, s.size());
    ASSERT_EQ(update.history().size(), kept);
    std::vector<vec> ys, ss;
    for (std::size_t i = s.size() - kept; i < s.size(); ++i) {
      ys.push_back(A * s[i]);
      ss.push_back(s[i]);
    }
    for (std::size_t i = 0; i < kept; ++i)
      EXPECT_EQ(std::get<2>(update.history()[i]), ss[i])
          << "capacity " << capacity << " entry " << i;
    const double gamma = ys.back().dot(ss.back()) / ys.back().squaredNorm();
    EXPECT_DOUBLE_EQ(update.gamma(), gamma);
    vec p;
    update.search_direction(p, g);
    const vec expected = direct_direction(ys, ss, gamma, g);
    EXPECT_LT((p - expected).norm(), 1e-12 * expected.norm())
        << "capacity " << capacity;
  }
}

TEST(LBFGSUpdate, ResetClearsTheHistoryAndReturnsTheCurvatureScale) {
  const mat A = hessian3();
  const std::vector<vec> s = steps3();
  LBFGSUpdate<> update;
  EXPECT_EQ(update.capacity(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(update.update(A * s[i], s[i], i == 0), i == 0
                  ? (A * s[0]).squaredNorm() / (A * s[0]).dot(s[0])
                  : 1.0);
  ASSERT_EQ(update.history().size(), 4u);
  const vec y = A * s[5];
  EXPECT_DOUBLE_EQ(update.update(y, s[5], true), y.squaredNorm() / y.dot(s[5]));
  ASSERT_EQ(update.history().size(), 1u);
  EXPECT_DOUBLE_EQ(std::get<0>(update.history()[0]), 1.0 / y.dot(s[5]));

  // One dimension, one pair: the secant step -(s / y) g.
  LBFGSUpdate<> line;
  vec y1(1), s1(1), g1(1), p1;
  y1 << 3.0;
  s1 << 0.5;
  g1 << -2.0;
  line.update(y1, s1, true);
  line.search_direction(p1, g1);
  EXPECT_DOUBLE_EQ(p1[0], -(0.5 / 3.0) * -2.0);
}

TEST(LBFGSUpdate, SetHistoryCapacityKeepsTheNewestPairs) {
  const mat A = hessian3();
  const std::vector<vec> s = steps3();
  LBFGSUpdate<> update(5);
  for (int i = 0; i < 5; ++i)
    update.update(A * s[i], s[i], i == 0);
  update.set_history_capacity(2);
  ASSERT_EQ(update.history().size(), 2u);
  EXPECT_EQ(std::get<2>(update.history()[0]), s[3]);
  EXPECT_EQ(std::get<2>(update.history()[1]), s[4]);
  try {
    update.set_history_capacity(
        boost::circular_buffer<LBFGSUpdate<>::UpdateT>().max_size() + 1);
    FAIL() << "expected std::length_error";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "circular_buffer");
  }
}

TEST(BFGSUpdateHInv, MatchesTheDirectRecursionAndTheSecantEquation) {
  const mat A = hessian3();
  const std::vector<vec> s = steps3();
  BFGSUpdate_HInv<> update;
  EXPECT_EQ(update.inverse_hessian().size(), 0);
  const vec y0 = A * s[0];
  EXPECT_DOUBLE_EQ(update.update(y0, s[0], true),
                   y0.squaredNorm() / y0.dot(s[0]));
  std::vector<vec> ys{y0}, ss{s[0]};
  const double gamma = y0.dot(s[0]) / y0.squaredNorm();
  vec g(3);
  g << 0.3, -1.2, 0.7;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(update.update(A * s[i], s[i], false), 1.0);
      ys.push_back(A * s[i]);
      ss.push_back(s[i]);
    }
    // The newest pair satisfies H y = s.
    const vec Hy = update.inverse_hessian() * ys.back();
    EXPECT_LT((Hy - ss.back()).norm(), 1e-12 * ss.back().norm()) << i;
    vec p;
    update.search_direction(p, g);
    const vec expected = direct_direction(ys, ss, gamma, g);
    EXPECT_LT((p - expected).norm(), 1e-12 * expected.norm()) << i;
  }
  // Every update keeps the estimate exactly symmetric: the rank-two
  // correction gives each mirrored pair the same two products.
  const mat H = update.inverse_hessian();
  EXPECT_EQ(H, H.transpose());
}

namespace {

using vecl = Eigen::Matrix<long double, Eigen::Dynamic, 1>;
using matl = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;

/** The product form (I - rho s y^T) H (I - rho y s^T) + rho s s^T as
    explicit matrices in long double, whose exponent range holds every
    intermediate of the pairs below. */
matl product_form(const matl& H, const vec& y, const vec& s) {
  const vecl yl = y.cast<long double>();
  const vecl sl = s.cast<long double>();
  const long double rho = 1.0L / yl.dot(sl);
  const Eigen::Index n = y.size();
  const matl U = matl::Identity(n, n) - rho * sl * yl.transpose();
  return U * H * U.transpose() + rho * sl * sl.transpose();
}

}  // namespace

TEST(BFGSUpdateHInv, TinyAndHugeStepsGiveTheProductFormsResult) {
  // s = s_scale * s_i and y = y_scale * A s_i. From 1e-154 down y.s is
  // below 1e-308 and rho^2 overflows, from 1e154 up it is subnormal or 0;
  // y.y overflows for y = 1e155 and vanishes for y = 1e-170. The product
  // form is an ordinary matrix in every row.
  struct step_case {
    double s_scale, y_scale;
  };
  const step_case cases[] = {{1, 1},          {1e-80, 1e-80},
                             {1e80, 1e80},     {1e-150, 1e-150},
                             {1e150, 1e150},   {1e-10, 1e155},
                             {1e-100, 1e-170}, {1e-3, 1e3}};
  const mat A = hessian3();
  const std::vector<vec> s = steps3();
  const double eps = std::numeric_limits<double>::epsilon();
  for (const step_case& c : cases) {
    const vec sk = c.s_scale * s[5];
    const vec yk = c.y_scale * (A * s[5]);
    const long double ys = yk.cast<long double>().dot(sk.cast<long double>());
    const long double yy = yk.cast<long double>().squaredNorm();
    // From a reset, and after a history of ordinary steps, when H is near
    // the inverse of A whatever the pair's scale.
    for (bool reset : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << "s " << c.s_scale << " y " << c.y_scale
                   << (reset ? " reset" : " after ordinary steps"));
      BFGSUpdate_HInv<> update;
      matl before = (ys / yy) * matl::Identity(3, 3);
      if (!reset) {
        for (int i = 0; i < 4; ++i)
          update.update(A * s[i], s[i], i == 0);
        before = update.inverse_hessian().cast<long double>();
      }
      const double B0 = update.update(yk, sk, reset);
      if (reset) {
        EXPECT_NEAR(B0, static_cast<double>(yy / ys),
                    16 * eps * static_cast<double>(yy / ys));
      }
      const matl expected = product_form(before, yk, sk);
      const mat& H = update.inverse_hessian();
      ASSERT_TRUE(H.allFinite()) << H;
      // A few dozen roundings of double over the norm of the result.
      EXPECT_LT((H.cast<long double>() - expected).norm(),
                64 * eps * expected.norm())
          << H << "\nexpected\n" << expected;
      EXPECT_EQ(H, H.transpose());
    }
  }

  // One dimension, H = 1 (the pair y = s = 1 resets to it and keeps it),
  // then y = s = 1e-80: the product form gives 1 again.
  BFGSUpdate_HInv<> line;
  vec one(1), tiny(1), huge(1);
  one << 1.0;
  tiny << 1e-80;
  huge << 1e80;
  line.update(one, one, true);
  ASSERT_EQ(line.inverse_hessian()(0, 0), 1.0);
  line.update(tiny, tiny, false);
  EXPECT_NEAR(line.inverse_hessian()(0, 0), 1.0, 4 * eps);
  line.update(huge, huge, false);
  EXPECT_NEAR(line.inverse_hessian()(0, 0), 1.0, 8 * eps);
}
