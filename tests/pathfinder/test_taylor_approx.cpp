// The normal approximation from an L-BFGS history, against the inverse
// Hessian that explicit BFGS updates imply.

#include "history_fixture.hpp"
#include "vela/services/pathfinder/taylor_approx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using pathfinder_test::history;
using pathfinder_test::implied_inverse_hessian;
using pathfinder_test::make_history;
using vela::services::pathfinder::internal::taylor_approx_t;
using vela::services::pathfinder::internal::taylor_approximation;
using vela::services::pathfinder::internal::taylor_approximation_dense;
using vela::services::pathfinder::internal::taylor_approximation_sparse;

// The covariance a record stands for: U^T U (dense) or
// Lambda^{1/2} (I + Q (U^T U - I) Q^T) Lambda^{1/2} (sparse).
Eigen::MatrixXd covariance_of(const taylor_approx_t& a) {
  const Eigen::MatrixXd UtU = a.L_approx.transpose() * a.L_approx;
  if (a.full)
    return UtU;
  const Eigen::Index n = a.alpha.size();
  const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(n, n);
  const Eigen::MatrixXd Ik
      = Eigen::MatrixXd::Identity(UtU.rows(), UtU.cols());
  const Eigen::MatrixXd half = a.alpha.array().sqrt().matrix().asDiagonal();
  return half * (I + a.Qk * (UtU - Ik) * a.Qk.transpose()) * half;
}

double relative_error(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  return (a - b).norm() / b.norm();
}

bool strictly_lower_is_zero(const Eigen::MatrixXd& U) {
  for (Eigen::Index j = 0; j < U.cols(); ++j)
    for (Eigen::Index i = j + 1; i < U.rows(); ++i)
      if (U(i, j) != 0.0)
        return false;
  return true;
}

struct shape_case {
  int n, m;
  bool full;
};

class ApproximationMatchesImpliedInverseHessian
    : public ::testing::TestWithParam<shape_case> {};

// n = 2m takes the dense form, n = 2m + 1 the sparse one; both stand for
// the same H, its half log-determinant and the quasi-Newton centre x - H g.
TEST_P(ApproximationMatchesImpliedInverseHessian, InEitherForm) {
  const shape_case c = GetParam();
  const history h = make_history(c.n, c.m, 11u + c.n * 7u + c.m);
  const Eigen::MatrixXd H = implied_inverse_hessian(h);
  Eigen::MatrixXd scratch = h.S;
  const taylor_approx_t a = taylor_approximation(h.Y, scratch, h.alpha, h.x,
                                                 h.g);
  EXPECT_EQ(a.full, c.full);
  EXPECT_LT(relative_error(covariance_of(a), H), 1e-10);
  EXPECT_NEAR(a.logDetCholHk, 0.5 * std::log(H.determinant()), 1e-9);
  EXPECT_LT((a.x_center - (h.x - H * h.g)).norm() / (H * h.g).norm(), 1e-10);
  EXPECT_TRUE(strictly_lower_is_zero(a.L_approx));
  EXPECT_EQ(a.alpha, h.alpha);
  if (c.full) {
    EXPECT_EQ(a.Qk.size(), 0);
    EXPECT_EQ(a.L_approx.rows(), c.n);
    // The factor is the Cholesky factor of H itself.
    const Eigen::MatrixXd U_ref = H.llt().matrixU();
    EXPECT_LT(relative_error(a.L_approx, U_ref), 1e-10);
  } else {
    EXPECT_EQ(a.Qk.rows(), c.n);
    EXPECT_EQ(a.Qk.cols(), 2 * c.m);
    EXPECT_EQ(a.L_approx.rows(), 2 * c.m);
    EXPECT_LT((a.Qk.transpose() * a.Qk
               - Eigen::MatrixXd::Identity(2 * c.m, 2 * c.m))
                  .norm(),
              1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ApproximationMatchesImpliedInverseHessian,
                         ::testing::Values(shape_case{1, 1, true},
                                           shape_case{4, 2, true},
                                           shape_case{5, 2, false},
                                           shape_case{6, 5, true},
                                           shape_case{30, 5, false},
                                           shape_case{3, 1, false}),
                         [](const auto& info) {
                           const shape_case& c = info.param;
                           return "N" + std::to_string(c.n) + "M"
                                  + std::to_string(c.m)
                                  + (c.full ? "Dense" : "Sparse");
                         });

// Forced onto the same inputs with n > 2m, both forms agree.
TEST(TaylorApproximation, DenseAndSparseFormsAgreeOnOneHistory) {
  const history h = make_history(9, 3, 5u);
  Eigen::MatrixXd Nt = h.S;
  Eigen::MatrixXd R = (h.S.transpose() * h.Y).triangularView<Eigen::Upper>();
  const Eigen::VectorXd D = R.diagonal();
  Nt = -(R.triangularView<Eigen::Upper>().solve(h.S.transpose())).transpose();
  const taylor_approx_t dense
      = taylor_approximation_dense(h.Y, h.alpha, D, Nt, h.x, h.g);
  const taylor_approx_t sparse
      = taylor_approximation_sparse(h.Y, h.alpha, D, Nt, h.x, h.g);
  EXPECT_LT(relative_error(covariance_of(sparse), covariance_of(dense)),
            1e-10);
  EXPECT_NEAR(sparse.logDetCholHk, dense.logDetCholHk, 1e-10);
  EXPECT_LT((sparse.x_center - dense.x_center).norm(), 1e-10);
}

// One coordinate, one pair: H = s / y, the secant estimate, whatever alpha.
TEST(TaylorApproximation, OneDimensionGivesTheSecantEstimate) {
  Eigen::MatrixXd Y(1, 1), S(1, 1);
  Y << 4.0;
  S << 0.5;
  Eigen::VectorXd alpha(1), x(1), g(1);
  alpha << 3.0;
  x << 1.0;
  g << 2.0;
  const taylor_approx_t a = taylor_approximation(Y, S, alpha, x, g);
  ASSERT_TRUE(a.full);
  EXPECT_NEAR(a.L_approx(0, 0), std::sqrt(0.125), 1e-15);
  EXPECT_NEAR(a.x_center(0), 1.0 - 0.125 * 2.0, 1e-15);
  EXPECT_NEAR(a.logDetCholHk, 0.5 * std::log(0.125), 1e-14);
}

// Without a pair (no step so far had positive curvature) there is nothing
// to estimate the covariance from: no approximation, not one made of the
// initial diagonal.
TEST(TaylorApproximation, EmptyHistoryHasNoApproximation) {
  Eigen::MatrixXd Y(3, 0), S(3, 0);
  const Eigen::VectorXd alpha = Eigen::VectorXd::Ones(3);
  const Eigen::VectorXd x = Eigen::VectorXd::Zero(3);
  EXPECT_THROW(taylor_approximation(Y, S, alpha, x, x), std::domain_error);
}

// The record keeps its own copy of alpha.
TEST(TaylorApproximation, RecordAlphaIsACopy) {
  history h = make_history(7, 2, 3u);
  Eigen::MatrixXd scratch = h.S;
  const taylor_approx_t a = taylor_approximation(h.Y, scratch, h.alpha, h.x,
                                                 h.g);
  const Eigen::VectorXd before = a.alpha;
  h.alpha.setConstant(42.0);
  EXPECT_EQ(a.alpha, before);
}

// A matrix that is not positive definite (here made so by an inconsistent
// curvature D, or by NaN) must not be used as if factored: the partial
// factor would give a wrong log-determinant and wrong draws.
TEST(TaylorApproximation, FailedCholeskyFactorisationThrowsDomainError) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct failing_case {
    int n;
    double d;
  };
  for (const failing_case c : {failing_case{1, -10.0}, failing_case{3, -100.0},
                               failing_case{1, nan}, failing_case{3, nan}}) {
    SCOPED_TRACE(c.n);
    Eigen::MatrixXd Y = Eigen::MatrixXd::Zero(c.n, 1);
    Eigen::MatrixXd Nt = Eigen::MatrixXd::Zero(c.n, 1);
    Y(0, 0) = 1.0;
    Nt(c.n > 1 ? 1 : 0, 0) = 1.0;
    const Eigen::VectorXd alpha = Eigen::VectorXd::Ones(c.n);
    const Eigen::VectorXd x = Eigen::VectorXd::Zero(c.n);
    Eigen::VectorXd D(1);
    D << c.d;
    if (c.n == 1)
      EXPECT_THROW(taylor_approximation_dense(Y, alpha, D, Nt, x, x),
                   std::domain_error);
    else
      EXPECT_THROW(taylor_approximation_sparse(Y, alpha, D, Nt, x, x),
                   std::domain_error);
  }
}

}  // namespace
