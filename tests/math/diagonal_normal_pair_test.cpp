// The two diagonal normals evaluated at once (diagonal_normal_pair): what
// they decline, leaving the failure to the densities one by one, and that
// a declined point records nothing on the tape, where a node with
// infinite or NaN partials would spoil the gradient of whatever else the
// tape holds. Values against the closed form are checked on the model.

#include "tape_state.hpp"
#include "vela/lib/vela_math/math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace vela::math;
using var_vector = Eigen::Matrix<var, Eigen::Dynamic, 1>;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

Eigen::VectorXd vec(std::vector<double> v) {
  return Eigen::Map<Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

class DiagonalNormalPair : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_tape(); }
  void TearDown() override { test::reset_tape(); }
};

TEST_F(DiagonalNormalPair, DeclinesPointsAndDataTheChecksWouldRefuse) {
  const struct {
    const char* what;
    std::vector<double> mu, v1, y, v2, theta;
    bool accepted;
  } cases[] = {
      {"ordinary", {0, 1}, {4, 0.25}, {1, -0.5}, {1, 1}, {0.5, 2}, true},
      {"NaN theta", {0, 1}, {4, 0.25}, {1, -0.5}, {1, 1}, {0.5, nan}, false},
      {"infinite theta", {0, 1}, {4, 0.25}, {1, -0.5}, {1, 1}, {-inf, 2},
       false},
      {"no rows", {}, {}, {}, {}, {}, false},
      {"infinite mu", {0, inf}, {4, 0.25}, {1, -0.5}, {1, 1}, {0.5, 2}, false},
      {"NaN y", {0, 1}, {4, 0.25}, {nan, -0.5}, {1, 1}, {0.5, 2}, false},
      {"zero variance", {0, 1}, {4, 0}, {1, -0.5}, {1, 1}, {0.5, 2}, false},
      {"subnormal variance", {0, 1}, {4, 1e-310}, {1, -0.5}, {1, 1},
       {0.5, 2}, false},
      // Finite theta whose terms overflow: the sum as computed.
      {"overflowing terms", {0, 1}, {4, 1e-300}, {1, -0.5}, {1, 1},
       {0.5, 1e200}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Eigen::VectorXd mu = vec(c.mu), y = vec(c.y);
    const diagonal_covariance sigma_1(vec(c.v1)), sigma_2(vec(c.v2));
    const diagonal_normal_pair pair(mu, sigma_1, y, sigma_2);
    const Eigen::VectorXd theta = vec(c.theta);
    double lp = 7.0;
    EXPECT_EQ(pair.try_lpdf<false>(theta, lp), c.accepted);
    EXPECT_EQ(lp == 7.0, !c.accepted);

    var_vector x(theta.size());
    for (Eigen::Index i = 0; i < theta.size(); ++i) x(i) = var(theta(i));
    const test::tape_state before = test::tape_state::now();
    var lp_var;
    EXPECT_EQ(pair.try_lpdf<true>(x, lp_var), c.accepted);
    const test::tape_state after = test::tape_state::now();
    EXPECT_EQ(after.chain, before.chain + (c.accepted ? 1 : 0));
    EXPECT_EQ(after.no_chain, before.no_chain);
    EXPECT_EQ(lp_var.vi_ == nullptr, !c.accepted);
    test::reset_tape();
  }
}

}  // namespace
