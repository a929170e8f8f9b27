// Draws from the normal approximation, their log densities and the ELBO.

#include "../model/data/svc_test_models.hpp"
#include "history_fixture.hpp"
#include "vela/services/pathfinder/elbo_est.hpp"
#include "vela/services/pathfinder/pathfinder_impl.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using pathfinder_test::history;
using pathfinder_test::implied_inverse_hessian;
using pathfinder_test::make_history;
using pathfinder_test::mvn_log_density;
using vela::services::pathfinder::internal::elbo_est_t;
using vela::services::pathfinder::internal::est_approx_draws;
using vela::services::pathfinder::internal::taylor_approx_t;
using vela::services::pathfinder::internal::taylor_approximation;

const auto no_constrain = [](auto&&...) {};

struct approx_with_h {
  taylor_approx_t approx;
  Eigen::MatrixXd H;
};

approx_with_h approximation(int n, int m, unsigned int seed) {
  const history h = make_history(n, m, seed);
  Eigen::MatrixXd scratch = h.S;
  return {taylor_approximation(h.Y, scratch, h.alpha, h.x, h.g),
          implied_inverse_hessian(h)};
}

// log q of every draw is the density of N(x_center, H) at that draw,
// computed directly; this fails when the draws do not come from the map
// whose determinant log q uses (the untransposed sparse factor).
TEST(EstApproxDraws, ApproximateLogDensityIsTheNormalDensityOfTheDraw) {
  for (const auto& shape : {std::pair<int, int>{4, 2}, {9, 2}, {3, 1}}) {
    SCOPED_TRACE(shape.first);
    const approx_with_h a = approximation(shape.first, shape.second, 17u);
    boost::random::mixmax rng(1u);
    svc_test::recording_logger logger;
    const elbo_est_t est = est_approx_draws<false>(
        [](auto&&...) { return 0.0; }, no_constrain, rng, a.approx, 20,
        Eigen::VectorXd(), "", logger, false);
    ASSERT_EQ(est.draws.cols(), 20);
    for (Eigen::Index j = 0; j < 20; ++j)
      EXPECT_NEAR(est.log_densities(j, 0),
                  mvn_log_density(est.draws.col(j), a.approx.x_center, a.H),
                  1e-9);
  }
}

// The covariance of 1e5 sparse-form draws, whitened by H^{-1/2}, is the
// identity: each entry of the whitened sample covariance has standard
// deviation at most sqrt(2 / 1e5) = 0.0045, so 0.02 is 4.5 of them. The
// untransposed factor gives Lambda^{1/2} (I + Q (U U^T - I) Q^T)
// Lambda^{1/2} instead, far outside.
TEST(EstApproxDraws, SparseDrawsHaveTheImpliedCovariance) {
  const approx_with_h a = approximation(7, 2, 23u);
  ASSERT_FALSE(a.approx.full);
  constexpr int draws = 100000;
  boost::random::mixmax rng(2u);
  svc_test::recording_logger logger;
  const elbo_est_t est = est_approx_draws<false>(
      [](auto&&...) { return 0.0; }, no_constrain, rng, a.approx, draws,
      Eigen::VectorXd(), "", logger, false);
  const Eigen::VectorXd mean = est.draws.rowwise().mean();
  const Eigen::MatrixXd centred = est.draws.colwise() - mean;
  const Eigen::MatrixXd cov = centred * centred.transpose() / (draws - 1);
  const Eigen::LLT<Eigen::MatrixXd> llt(a.H);
  const Eigen::MatrixXd L = llt.matrixL();
  const Eigen::MatrixXd Linv = L.inverse();
  const Eigen::MatrixXd whitened = Linv * cov * Linv.transpose();
  const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(7, 7);
  EXPECT_LT((whitened - I).cwiseAbs().maxCoeff(), 0.02);
  // The mean, whitened: each coordinate has standard deviation 1/sqrt(N).
  const Eigen::VectorXd z = Linv * (mean - a.approx.x_center);
  EXPECT_LT(z.cwiseAbs().maxCoeff(), 4.5 / std::sqrt(double(draws)));
}

// Dense form with U = I, logDet 0 and centre c: draws are u + c and log q
// is the standard-normal density of u; sparse form with U = I: draws are
// Lambda^{1/2} u + c whatever Q is. A draw with u = 0 has log q
// -logDet - n log(2 pi) / 2.
TEST(EstApproxDraws, IdentityFactorsGiveShiftedAndScaledNormals) {
  Eigen::VectorXd c(3);
  c << 1.0, -2.0, 0.5;
  taylor_approx_t dense;
  dense.x_center = c;
  dense.L_approx = Eigen::MatrixXd::Identity(3, 3);
  dense.alpha = Eigen::VectorXd::Ones(3);
  dense.full = true;
  taylor_approx_t sparse;
  sparse.x_center = c;
  sparse.L_approx = Eigen::MatrixXd::Identity(2, 2);
  sparse.Qk = Eigen::MatrixXd::Zero(3, 2);
  sparse.Qk(0, 0) = sparse.Qk(2, 1) = 1.0;
  sparse.alpha = Eigen::Vector3d(4.0, 1.0, 0.25);
  sparse.logDetCholHk = 0.5 * std::log(4.0 * 1.0 * 0.25);
  sparse.full = false;
  svc_test::recording_logger logger;
  for (const taylor_approx_t* a : {&dense, &sparse}) {
    boost::random::mixmax rng(3u), copy(3u);
    boost::random::normal_distribution<double> normal;
    const elbo_est_t est = est_approx_draws<false>(
        [](auto&&...) { return 0.0; }, no_constrain, rng, *a, 5,
        Eigen::VectorXd(), "", logger, false);
    for (Eigen::Index j = 0; j < 5; ++j) {
      double sq = 0;
      for (Eigen::Index i = 0; i < 3; ++i) {
        const double u = normal(copy);
        sq += u * u;
        EXPECT_NEAR(est.draws(i, j), std::sqrt(a->alpha(i)) * u + c(i), 1e-14);
      }
      EXPECT_NEAR(est.log_densities(j, 0),
                  -0.5 * (sq + 3 * std::log(2 * M_PI)) - a->logDetCholHk,
                  1e-13);
    }
    // S draws consume exactly n S normal variates.
    EXPECT_EQ(rng, copy);
  }
  const Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(3, 1);
  EXPECT_EQ(vela::services::pathfinder::internal::approximate_samples(
                Eigen::MatrixXd(zero), dense),
            Eigen::MatrixXd(c));
}

// The ELBO is the mean of log p - log q; a refused draw has log p = -inf
// and is counted; without calculate_lp nothing is evaluated and the draws
// are the same for the same generator state.
TEST(EstApproxDraws, ElboModelDensitiesAndEvaluationCount) {
  const approx_with_h a = approximation(3, 1, 31u);
  svc_test::recording_logger logger;
  int calls = 0;
  const auto lp = [&calls](const Eigen::VectorXd& z, std::ostream* msg) {
    ++calls;
    if (calls == 3)
      throw std::domain_error("refused");
    if (calls == 2)
      *msg << "printed";
    return -0.5 * z.squaredNorm();
  };
  boost::random::mixmax rng(4u), rng_again(4u), rng_draws_only(4u);
  const elbo_est_t est = est_approx_draws<true>(
      lp, no_constrain, rng, a.approx, 6, Eigen::VectorXd(), "Iter: [1] ",
      logger, true);
  EXPECT_EQ(est.eval_count, 6u);
  for (Eigen::Index j = 0; j < 6; ++j) {
    if (j == 2) {
      EXPECT_EQ(est.log_densities(j, 1),
                -std::numeric_limits<double>::infinity());
      continue;
    }
    EXPECT_DOUBLE_EQ(est.log_densities(j, 1),
                     -0.5 * est.draws.col(j).squaredNorm());
    EXPECT_DOUBLE_EQ(est.log_ratios(j),
                     est.log_densities(j, 1) - est.log_densities(j, 0));
  }
  EXPECT_EQ(est.elbo, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(logger.has("info", "Iter: [1] printed"));

  calls = 10;  // no more refusals
  const elbo_est_t finite = est_approx_draws<true>(
      lp, no_constrain, rng_again, a.approx, 6, Eigen::VectorXd(), "", logger,
      true);
  EXPECT_NEAR(finite.elbo, finite.log_ratios.mean(), 1e-14);
  EXPECT_TRUE(std::isfinite(finite.elbo));

  const elbo_est_t draws_only = est_approx_draws<false>(
      lp, no_constrain, rng_draws_only, a.approx, 6, Eigen::VectorXd(), "",
      logger, false);
  EXPECT_EQ(draws_only.eval_count, 0u);
  EXPECT_EQ(draws_only.elbo, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(draws_only.log_densities.col(1).isNaN().all());
  EXPECT_TRUE(draws_only.log_ratios.isNaN().all());
  EXPECT_EQ(draws_only.draws, finite.draws);
  EXPECT_TRUE((draws_only.log_densities.col(0)
               == finite.log_densities.col(0)).all());
}

// Any other exception of the model leaves the estimate.
TEST(EstApproxDraws, OtherModelExceptionsPropagate) {
  const approx_with_h a = approximation(2, 1, 37u);
  svc_test::recording_logger logger;
  boost::random::mixmax rng(5u);
  EXPECT_THROW(est_approx_draws<true>(
                   [](auto&&...) -> double { throw std::runtime_error("x"); },
                   no_constrain, rng, a.approx, 3, Eigen::VectorXd(), "",
                   logger, true),
               std::runtime_error);
}

}  // namespace

namespace {

// A covariance without a Cholesky factor fails the iterate as a refused
// ELBO does: a warning, an empty approximation, ELBO -inf; the path goes
// on. The model is not evaluated.
TEST(PathfinderImpl, FailedFactorisationFailsOnlyTheIterate) {
  for (int n : {2, 9}) {
    SCOPED_TRACE(n);
    history h = make_history(n, 1, 41u);
    h.alpha(0) = std::numeric_limits<double>::quiet_NaN();
    svc_test::recording_logger logger;
    boost::random::mixmax rng(6u);
    int calls = 0;
    const auto result = vela::services::pathfinder::internal::pathfinder_impl(
        rng,
        [&calls](auto&&...) {
          ++calls;
          return 0.0;
        },
        no_constrain, h.alpha, h.x, h.g, h.Y, h.S, 25, "Path [1] :Iter: [3] ",
        logger);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(result.second.elbo, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(result.second.eval_count, 0u);
    EXPECT_EQ(result.second.draws.size(), 0);
    EXPECT_EQ(result.first.x_center.size(), 0);
    EXPECT_FALSE(result.first.full);
    ASSERT_EQ(logger.at("warn").size(), 1u);
    EXPECT_EQ(logger.at("warn")[0].rfind(
                  "Path [1] :Iter: [3] ELBO estimation failed  with error: "
                  "taylor_approximation_",
                  0),
              0u)
        << logger.at("warn")[0];
  }
}

}  // namespace
