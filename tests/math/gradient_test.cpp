/*
 * Exercises gradient(), which evaluates a functional on autodiff variables and returns its value
 * and derivatives as doubles. Small functionals supply known derivatives, a constant or an
 * exception. The remaining tests compare snapshots of the shared tape taken before and after a
 * call, because a call must leave the nodes and open scopes of its surroundings as it found them,
 * even when the functional throws.
 */
#include "tape_state.hpp"
#include "vela/lib/vela_math/math.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace vela::math;
using vela::math::test::tape_state;
using var_vector = Eigen::Matrix<var, Eigen::Dynamic, 1>;

// The tape outlives a single test, so it is reset on both sides; this also clears what a test
// leaves on it, such as a nested scope it never closes.
class Gradient : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_tape(); }
  void TearDown() override { test::reset_tape(); }
};

// f(x) = sum_i c_i x_i^2 as one node with partials 2 c_i x_i.
struct weighted_squares {
  Eigen::VectorXd c;
  var operator()(var_vector& x) const {
    double value = 0.0;
    Eigen::VectorXd xv = value_of(x);
    for (Eigen::Index i = 0; i < x.size(); ++i) {
      value += c(i) * xv(i) * xv(i);
    }
    auto ops = internal::make_partials_propagator(x);
    // The partials have to be in place before build() turns them and the value into the result.
    // For c = (1, 0, 3) and x = (2, -5, -1) they are (4, 0, -6) and the value is 7.
    ops.edge<0>().partials_ = 2.0 * c.cwiseProduct(xv);
    return ops.build(value);
  }
};

// The log density of N(x | mu, Sigma) with its constant terms.
struct normal_density {
  Eigen::VectorXd mu;
  Eigen::MatrixXd sigma;
  var operator()(var_vector& x) const {
    return multi_normal_lpdf<false>(x, mu, sigma);
  }
};

struct throwing_functional {
  // Reads x(0), so the point must have at least one coordinate.
  var operator()(var_vector& x) const {
    // Leaves nodes on the tape before failing.
    var partial(x(0).val() * 2.0);
    reverse_pass_callback([] {});
    throw std::domain_error("bad point");
  }
};

struct constant_functional {
  var operator()(var_vector& x) const {
    EXPECT_EQ(x.size(), 0);
    return var(4.0);
  }
};

// The middle weight is zero, so that coordinate has no influence and its derivative must come back
// as 0, not be left unset.
TEST_F(Gradient, MatchesHandDerivedValuesAndIgnoredCoordinatesGetZero) {
  weighted_squares f{(Eigen::VectorXd(3) << 1.0, 0.0, 3.0).finished()};
  Eigen::VectorXd x(3);
  x << 2.0, -5.0, -1.0;
  double fx = 0;
  Eigen::VectorXd grad;
  gradient(f, x, fx, grad);
  EXPECT_EQ(fx, 1.0 * 4.0 + 3.0 * 1.0);
  ASSERT_EQ(grad.size(), 3);
  EXPECT_EQ(grad(0), 4.0);
  EXPECT_EQ(grad(1), 0.0);
  EXPECT_EQ(grad(2), -6.0);
}

TEST_F(Gradient, OfTheNormalDensityIsMinusSigmaInverseTimesTheResidual) {
  // Sigma = [[2, 1], [1, 2]], Sigma^-1 = [[2, -1], [-1, 2]] / 3, x = (1, 2):
  // Sigma^-1 x = (0, 1), x' Sigma^-1 x = 2, log|Sigma| = log 3.
  normal_density f{Eigen::VectorXd::Zero(2),
                   (Eigen::MatrixXd(2, 2) << 2, 1, 1, 2).finished()};
  Eigen::VectorXd x(2);
  x << 1.0, 2.0;
  double fx = 0;
  Eigen::VectorXd grad;
  gradient(f, x, fx, grad);
  // In two dimensions the constant is -log(2 pi), and the last term is half the quadratic form, 2
  // / 2 = 1.
  const double expected = -std::log(2 * M_PI) - 0.5 * std::log(3.0) - 1.0;
  EXPECT_NEAR(fx, expected, 1e-14);
  EXPECT_NEAR(grad(0), 0.0, 1e-15);
  EXPECT_NEAR(grad(1), -1.0, 1e-15);
}

TEST_F(Gradient, EmptyPointStillCallsTheFunctional) {
  double fx = 0;
  // Starts with two entries so that the test sees the output being resized to none.
  Eigen::VectorXd grad = Eigen::VectorXd::Ones(2);
  gradient(constant_functional{}, Eigen::VectorXd(0), fx, grad);
  EXPECT_EQ(fx, 4.0);
  EXPECT_EQ(grad.size(), 0);
}

TEST_F(Gradient, ThrowingFunctionalLeavesTapeAndOutputsUnchanged) {
  var top(1.0);  // the top level holds a node of its own
  start_nested();  // and an outer scope is open
  var outer(2.0);
  const tape_state before = tape_state::now();
  double fx = 123.0;
  Eigen::VectorXd grad = Eigen::VectorXd::Constant(2, 9.0);
  try {
    // The point has three coordinates but grad holds two, so even a resize before the failure
    // would show.
    gradient(throwing_functional{}, Eigen::VectorXd::Ones(3), fx, grad);
    FAIL() << "expected std::domain_error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "bad point");
  }
  EXPECT_EQ(tape_state::now(), before);
  EXPECT_EQ(fx, 123.0);
  EXPECT_EQ(grad, Eigen::VectorXd::Constant(2, 9.0));
}

TEST_F(Gradient, LeavesTheTapeAsFoundWhileTopLevelHoldsNodes) {
  var top(1.0);
  int outside = 0;
  int* counter = &outside;
  // Stands for work recorded by the caller; the counter stays 0 only if the reverse sweep inside
  // gradient() stops short of it.
  reverse_pass_callback([counter] { ++*counter; });
  const tape_state before = tape_state::now();
  double fx;
  Eigen::VectorXd grad;
  gradient(weighted_squares{Eigen::VectorXd::Ones(2)},
           Eigen::VectorXd::Ones(2), fx, grad);
  EXPECT_EQ(tape_state::now(), before);
  EXPECT_EQ(outside, 0);
}

TEST_F(Gradient, RepeatedCallsAreBitIdenticalAndObtainNoNewBlocks) {
  // Large enough to spill past the first arena block.
  const int n = 5000;
  weighted_squares f{Eigen::VectorXd::LinSpaced(n, 0.1, 2.0)};
  Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(n, -0.3, 0.9);
  double fx1, fx2;
  Eigen::VectorXd g1, g2;
  gradient(f, x, fx1, g1);
  // Counted after the first call, which may add blocks; the second has to manage with those.
  const std::size_t blocks = ChainableStack::instance_->arena.block_count();
  gradient(f, x, fx2, g2);
  EXPECT_EQ(ChainableStack::instance_->arena.block_count(), blocks);
  EXPECT_EQ(fx1, fx2);
  EXPECT_EQ(g1, g2);
  // Exact equality holds although the functional multiplies in another order, because doubling
  // only changes the exponent here and adds no rounding.
  EXPECT_EQ(g1(0), 2.0 * 0.1 * -0.3);
}

}  // namespace
