#include "tape_state.hpp"
#include "tests/support/case_names.hpp"
#include "vela/lib/vela_math/math.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using namespace vela::math;
using vela::math::test::tape_state;
using var_vector = Eigen::Matrix<var, Eigen::Dynamic, 1>;

// The tape is global to the process, so it is emptied before a test as well as after it: nodes
// left by an earlier suite would otherwise be visited by the sweeps here.
class MultiNormal : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_tape(); }
  void TearDown() override { test::reset_tape(); }
};

// -log(2 pi) / 2 computed in extended precision and rounded once.
const double neg_half_log_two_pi
    = static_cast<double>(-0.5L * std::log(2.0L * 3.14159265358979323846264338L));

// Makes one new leaf node per element, so two calls on the same vector give independent variables
// whose adjoints do not mix. The leaves land on the tape at once, which is why tests that count
// nodes call this before taking their snapshot.
var_vector leaves(const Eigen::VectorXd& x) {
  var_vector v(x.size());
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    v(i) = var(x(i));
  }
  return v;
}

// Builds a vector from its elements. Eigen reads VectorXd(2) as a size, while vec({2.0}) is one
// element holding 2.
Eigen::VectorXd vec(std::initializer_list<double> values) {
  Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
  Eigen::Index i = 0;
  for (double x : values) {
    v(i++) = x;
  }
  return v;
}

// With y equal to mu and a unit variance, the quadratic form and the log determinant are both 0,
// so the result is the bare constant and can be compared exactly.
TEST_F(MultiNormal, ConstantIsTheDoubleNearestToMinusHalfLogTwoPi) {
  Eigen::VectorXd zero = vec({0.0});
  Eigen::MatrixXd one = Eigen::MatrixXd::Identity(1, 1);
  EXPECT_EQ(multi_normal_lpdf<false>(zero, zero, one), neg_half_log_two_pi);
}

TEST_F(MultiNormal, OneDimensionMatchesClosedFormWithBothGradients) {
  // N(2 | 0, 4): -log(2 pi)/2 - log(4)/2 - (2^2 / 4) / 2.
  const double expected = neg_half_log_two_pi - 0.5 * std::log(4.0) - 0.5;
  Eigen::MatrixXd sigma(1, 1);
  sigma << 4.0;
  Eigen::VectorXd y = vec({2.0});
  Eigen::VectorXd mu = vec({0.0});
  EXPECT_DOUBLE_EQ(multi_normal_lpdf<false>(y, mu, sigma), expected);
  // With doubles for each operand nothing is differentiable, so the proportional form drops the
  // whole density and returns 0.
  EXPECT_EQ(multi_normal_lpdf<true>(y, mu, sigma), 0.0);

  var_vector y_var = leaves(y);
  var lp = multi_normal_lpdf<false>(y_var, mu, sigma);
  EXPECT_DOUBLE_EQ(lp.val(), expected);
  reverse_sweep(lp);
  // The derivative in y is -(y - mu) / sigma = -(2 - 0) / 4 = -0.5; the one in mu below has the
  // opposite sign.
  EXPECT_EQ(y_var(0).adj(), -0.5);

  // The first density's nodes are still on the tape and the next sweep visits them again, so
  // y_var's adjoint had to be read before this point. They cannot disturb mu_var, because mu was
  // plain data there.
  var_vector mu_var = leaves(mu);
  var lp_mu = multi_normal_lpdf<true>(y, mu_var, sigma);
  EXPECT_EQ(lp_mu.val(), -0.5);  // propto keeps only the quadratic form
  reverse_sweep(lp_mu);
  EXPECT_EQ(mu_var(0).adj(), 0.5);
}

TEST_F(MultiNormal, AtTheMeanWithIdentityCovariance) {
  const int n = 4;
  Eigen::VectorXd x = vec({0.5, -1.0, 2.0, 3.0});
  Eigen::MatrixXd identity = Eigen::MatrixXd::Identity(n, n);
  // Exact comparison works because multiplying by 4, a power of two, does not round.
  EXPECT_EQ(multi_normal_lpdf<false>(x, x, identity),
            n * neg_half_log_two_pi);
  var_vector x_var = leaves(x);
  var lp = multi_normal_lpdf<true>(x_var, x, identity);
  EXPECT_EQ(lp.val(), 0.0);
  reverse_sweep(lp);
  for (Eigen::Index i = 0; i < n; ++i) {
    // The gradient is a negated zero difference; -0.0 compares equal to 0.0, so either sign
    // passes.
    EXPECT_EQ(x_var(i).adj(), 0.0);
  }
}

// Runs the density on Eigen maps, const and non-const, instead of owning matrices. The maps are
// views, so the vectors behind them must outlive the calls. Sigma is symmetric, so reading the
// four numbers by column or by row gives the same matrix.
TEST_F(MultiNormal, CorrelatedCovarianceOnMappedOperands) {
  // Sigma = [[2, 1], [1, 2]]: |Sigma| = 3, Sigma^-1 = [[2, -1], [-1, 2]] / 3.
  // y - mu = (1, 2): Sigma^-1 (y - mu) = (0, 1), quadratic form 2.
  std::vector<double> sigma_data{2, 1, 1, 2};
  std::vector<double> y_data{1.5, 2.5};
  std::vector<double> mu_data{0.5, 0.5};
  Eigen::Map<const Eigen::MatrixXd> sigma(sigma_data.data(), 2, 2);
  Eigen::Map<Eigen::VectorXd> y(y_data.data(), 2);
  Eigen::Map<const Eigen::VectorXd> mu(mu_data.data(), 2);
  // The final 1.0 is half of the quadratic form 2, and log(3) is the log determinant.
  const double full = 2 * neg_half_log_two_pi - 0.5 * std::log(3.0) - 1.0;
  EXPECT_NEAR(multi_normal_lpdf<false>(y, mu, sigma), full, 1e-15);

  // The map below views these variables, so the sweep's adjoints can be read back through the
  // vector's own elements.
  std::vector<var> mu_leaves{var(0.5), var(0.5)};
  Eigen::Map<const var_vector> mu_var(mu_leaves.data(), 2);
  var lp = multi_normal_lpdf<false>(y, mu_var, sigma);
  EXPECT_NEAR(lp.val(), full, 1e-15);
  reverse_sweep(lp);
  // The gradient in mu is Sigma^-1 (y - mu) = (0, 1). The tolerance is there because the thirds in
  // the inverse are not exact in binary.
  EXPECT_NEAR(mu_leaves[0].adj(), 0.0, 1e-15);
  EXPECT_NEAR(mu_leaves[1].adj(), 1.0, 1e-15);
}

// The four nodes are one result on the no-chain stack and one callback for each of the three
// operands, including the two constant ones. A node per element or per matrix entry would make the
// counts grow with n.
TEST_F(MultiNormal, DifferentiableDensityRecordsFourNodesWhateverTheSize) {
  const int n = 6;
  var_vector y = leaves(Eigen::VectorXd::LinSpaced(n, 0.0, 1.0));
  // Taken after the six leaves exist, so that they are not counted.
  const tape_state before = tape_state::now();
  // The result is discarded, but its nodes stay on the tape to be counted. The eval() calls pass
  // plain matrices rather than Eigen expressions.
  multi_normal_lpdf<true>(y, Eigen::VectorXd::Zero(n).eval(),
                          Eigen::MatrixXd::Identity(n, n).eval());
  EXPECT_EQ(tape_state::now().no_chain, before.no_chain + 1);
  EXPECT_EQ(tape_state::now().chain, before.chain + 3);
}

struct failure_case {
  // Label streamed into the assertions to tell which case failed.
  const char* what;
  Eigen::VectorXd y;
  Eigen::VectorXd mu;
  Eigen::MatrixXd sigma;
  bool domain;  // std::domain_error, else std::invalid_argument
  // Compared with the whole of what(), so a change in wording or number formatting fails the case.
  std::string message;
};

class MultiNormalFailure : public ::testing::TestWithParam<failure_case> {
 protected:
  void TearDown() override { test::reset_tape(); }
};

// Runs each case through two instantiations: the proportional one on doubles, whose result would
// be a constant 0 for good input, and the full one on variables. The first shows that the checks
// run even when there is no density to compute.
TEST_P(MultiNormalFailure, ThrowsBeforeRecordingAnything) {
  const failure_case& c = GetParam();
  // The leaves are made before the snapshot because they change the tape themselves.
  var_vector y_var = leaves(c.y);
  const tape_state before = tape_state::now();
  for (int form = 0; form < 2; ++form) {
    try {
      if (form == 0) {
        multi_normal_lpdf<true>(c.y, c.mu, c.sigma);
      } else {
        multi_normal_lpdf<false>(y_var, c.mu, c.sigma);
      }
      // This failure is not fatal, so the other form still runs.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const std::domain_error& e) {
      EXPECT_TRUE(c.domain) << c.what;
      EXPECT_EQ(e.what(), c.message) << c.what;
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.domain) << c.what;
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
  }
  // One comparison covers both forms. It includes the arena position, so even scratch memory taken
  // from the arena before the throw would show.
  EXPECT_EQ(tape_state::now(), before) << c.what;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiNormalFailure,
    ::testing::Values(
        failure_case{"empty covariance", Eigen::VectorXd(0), Eigen::VectorXd(0),
                     Eigen::MatrixXd(0, 0), true,
                     "multi_normal_lpdf: Covariance matrix rows is 0, but must "
                     "be positive!"},
        failure_case{"infinite location", vec({0, 0}), vec({1, inf}),
                     Eigen::MatrixXd::Identity(2, 2), true,
                     "multi_normal_lpdf: Location parameter[2] is inf, but "
                     "must be finite!"},
        failure_case{"NaN random variable", vec({nan, 0}), vec({0, 0}),
                     Eigen::MatrixXd::Identity(2, 2), true,
                     "multi_normal_lpdf: Random variable[1] is nan, but must "
                     "be not nan!"},
        failure_case{"location too short", vec({0, 0, 0}), vec({0, 0}),
                     Eigen::MatrixXd::Identity(3, 3), false,
                     "multi_normal_lpdf: Size of random variable (3) and size "
                     "of location parameter (2) must match in size"},
        failure_case{"covariance rows", vec({0, 0, 0}), vec({0, 0, 0}),
                     Eigen::MatrixXd::Identity(2, 2), false,
                     "multi_normal_lpdf: Size of random variable (3) and rows "
                     "of covariance parameter (2) must match in size"},
        failure_case{"covariance columns", vec({0, 0}), vec({0, 0}),
                     Eigen::MatrixXd::Identity(2, 3), false,
                     "multi_normal_lpdf: Size of random variable (2) and "
                     "columns of covariance parameter (3) must match in size"},
        failure_case{"asymmetric by 1e-7", vec({0, 0}), vec({0, 0}),
                     (Eigen::MatrixXd(2, 2) << 1, 0.5, 0.5 + 1e-7, 1)
                         .finished(),
                     true,
                     "multi_normal_lpdf: Covariance matrix is not symmetric. "
                     "Covariance matrix[1,2] = 0.5, but Covariance "
                     "matrix[2,1] = 0.5"},
        failure_case{"singular", vec({0, 0}), vec({0, 0}),
                     Eigen::MatrixXd::Ones(2, 2), true,
                     "multi_normal_lpdf: LDLT_Factor of covariance parameter "
                     "is not positive definite.  last conditional variance "
                     "is 0."},
        failure_case{"negative definite", vec({0}), vec({0}),
                     -Eigen::MatrixXd::Identity(1, 1), true,
                     "multi_normal_lpdf: LDLT_Factor of covariance parameter "
                     "is not positive definite.  last conditional variance "
                     "is -1."}),
    [](const auto& info) { return test_support::case_name(info.param.what); });

}  // namespace
