// A whole fit_and_write run held against the test's own account of ADVI,
// draw for draw: the same generator feeds the initial ELBO, each
// candidate's gradient steps and ELBO, the ascent's gradients and ELBO
// estimates and the output draws, in that order. A run that takes a draw
// out of turn, resets the wrong state between candidates or mis-scales a
// step ends somewhere else, even where its statistics look right.

#include "variational_test_support.hpp"
#include "vela/variational/advi.hpp"
#include "vela/variational/normal_fullrank.hpp"
#include "vela/variational/normal_meanfield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using advi_test::recording_logger;
using advi_test::recording_writer;
using advi_test::scripted_model;
using advi_test::unit_normals;
using vela::variational::normal_fullrank;
using vela::variational::normal_meanfield;

// log p(x) = sum_d log N(x_d; m_d, 1 / a_d): exact gradients on both paths.
const Eigen::Vector3d precision(1.0, 4.0, 0.25);
const Eigen::Vector3d centre(0.5, -1.0, 2.0);

double log_density(const Eigen::VectorXd& x) {
  double lp = 0;
  for (int d = 0; d < 3; ++d)
    lp += 0.5 * std::log(precision(d) / (2 * M_PI))
          - 0.5 * precision(d) * (x(d) - centre(d)) * (x(d) - centre(d));
  return lp;
}

scripted_model quadratic_model() {
  return scripted_model(
      3, [](const std::vector<double>& x, bool, bool,
            std::vector<double>* gradient, std::ostream*) {
        const Eigen::VectorXd v = Eigen::Map<const Eigen::VectorXd>(x.data(), 3);
        if (gradient)
          for (int d = 0; d < 3; ++d)
            (*gradient)[d] = -precision(d) * (v(d) - centre(d));
        return log_density(v);
      });
}

// The reference: a family as (mu, P), P = omega as a D x 1 matrix for the
// mean-field family and P = L for the full-rank one.
struct reference {
  bool meanfield;
  boost::random::mixmax& rng;
  int grad_draws, elbo_draws;

  Eigen::VectorXd zeta(const Eigen::VectorXd& mu, const Eigen::MatrixXd& P,
                       const Eigen::VectorXd& eta) const {
    Eigen::VectorXd z = mu;
    for (int i = 0; i < mu.size(); ++i) {
      if (meanfield)
        z(i) += std::exp(P(i, 0)) * eta(i);
      else
        for (int j = 0; j <= i; ++j)
          z(i) += P(i, j) * eta(j);
    }
    return z;
  }

  double entropy(const Eigen::MatrixXd& P) const {
    double h = 3 * 0.5 * (1 + std::log(2 * M_PI));
    for (int d = 0; d < 3; ++d)
      h += meanfield ? P(d, 0) : std::log(std::fabs(P(d, d)));
    return h;
  }

  double elbo(const Eigen::VectorXd& mu, const Eigen::MatrixXd& P) const {
    double sum = 0;
    for (int i = 0; i < elbo_draws; ++i)
      sum += log_density(zeta(mu, P, unit_normals(rng, 3)));
    return sum / elbo_draws + entropy(P);
  }

  void gradient(const Eigen::VectorXd& mu, const Eigen::MatrixXd& P,
                Eigen::VectorXd& g_mu, Eigen::MatrixXd& g_P) const {
    g_mu = Eigen::VectorXd::Zero(3);
    g_P = Eigen::MatrixXd::Zero(P.rows(), P.cols());
    for (int i = 0; i < grad_draws; ++i) {
      const Eigen::VectorXd eta = unit_normals(rng, 3);
      const Eigen::VectorXd z = zeta(mu, P, eta);
      for (int r = 0; r < 3; ++r) {
        const double g = -precision(r) * (z(r) - centre(r));
        g_mu(r) += g;
        if (meanfield)
          g_P(r, 0) += g * eta(r);
        else
          for (int c = 0; c <= r; ++c)
            g_P(r, c) += g * eta(c);
      }
    }
    g_mu /= grad_draws;
    g_P /= grad_draws;
    for (int d = 0; d < 3; ++d) {
      if (meanfield)
        g_P(d, 0) = g_P(d, 0) * std::exp(P(d, 0)) + 1;
      else
        g_P(d, d) += 1 / P(d, d);
    }
  }

  // p += eta t^(-1/2) g / (1 + sqrt(h)), h = g^2 at t = 1, else
  // 0.9 h + 0.1 g^2, element by element.
  static void step(Eigen::ArrayXXd p, Eigen::ArrayXXd& h,
                   const Eigen::ArrayXXd& g, double eta, int t,
                   Eigen::ArrayXXd& out) {
    h = t == 1 ? g.square().eval() : (0.9 * h + 0.1 * g.square()).eval();
    out = p + eta / std::sqrt(double(t)) * g / (1 + h.sqrt());
  }

  void ascent_step(Eigen::VectorXd& mu, Eigen::MatrixXd& P,
                   Eigen::ArrayXXd& h_mu, Eigen::ArrayXXd& h_P, double eta,
                   int t) const {
    Eigen::VectorXd g_mu;
    Eigen::MatrixXd g_P;
    gradient(mu, P, g_mu, g_P);
    Eigen::ArrayXXd out;
    step(mu.array(), h_mu, g_mu.array(), eta, t, out);
    mu = out.matrix();
    step(P.array(), h_P, g_P.array(), eta, t, out);
    P = out.matrix();
  }
};

template <class Q>
class AdviDrawOrder : public ::testing::Test {};
using Families = ::testing::Types<normal_meanfield, normal_fullrank>;
TYPED_TEST_SUITE(AdviDrawOrder, Families);

TYPED_TEST(AdviDrawOrder, FitAndWriteFollowsTheAlgorithmDrawForDraw) {
  constexpr bool meanfield = std::is_same<TypeParam, normal_meanfield>::value;
  const int grad_draws = 2, elbo_draws = 10, eval_elbo = 20, outputs = 5;
  const int adapt_iterations = 5, max_iterations = 60;
  scripted_model model = quadratic_model();
  const Eigen::VectorXd start(Eigen::Vector3d(0.25, 0.0, -0.5));
  Eigen::VectorXd theta = start;
  boost::random::mixmax rng(0u, 1u, 31u, 4u);
  boost::random::mixmax copy = rng;
  vela::variational::advi<scripted_model, TypeParam, boost::random::mixmax>
      engine(model, theta, rng, grad_draws, elbo_draws, eval_elbo, outputs);
  recording_logger logger;
  recording_writer params, diagnostics;
  engine.fit_and_write(0.5, true, adapt_iterations, 1e-12, max_iterations,
                       logger, params, diagnostics);

  const reference ref{meanfield, copy, grad_draws, elbo_draws};
  const Eigen::MatrixXd P0 = meanfield
                                 ? Eigen::MatrixXd(Eigen::MatrixXd::Zero(3, 1))
                                 : Eigen::MatrixXd(Eigen::MatrixXd::Identity(3, 3));
  Eigen::VectorXd mu;
  Eigen::MatrixXd P;
  Eigen::ArrayXXd h_mu, h_P;

  // Adaptation: every candidate from the start with a fresh history; the
  // first whose successor does worse wins, given that it beat the start.
  const double candidates[] = {100, 10, 1, 0.1, 0.01};
  const double elbo_init = ref.elbo(start, P0);
  double elbo_best = -std::numeric_limits<double>::max(), eta = 0;
  for (int k = 0; k < 5; ++k) {
    mu = start;
    P = P0;
    for (int t = 1; t <= adapt_iterations; ++t)
      ref.ascent_step(mu, P, h_mu, h_P, candidates[k], t);
    const double e = ref.elbo(mu, P);
    if (e < elbo_best && elbo_best > elbo_init)
      break;
    ASSERT_TRUE(k < 4 || e > elbo_init);
    elbo_best = e;
    eta = candidates[k];
  }
  std::stringstream eta_line;
  eta_line << "message:eta = " << eta;
  ASSERT_EQ(params.lines.size(), 2u + 1u + outputs);
  EXPECT_EQ(params.lines[0], "message:Stepsize adaptation complete.");
  EXPECT_EQ(params.lines[1], eta_line.str());

  // The ascent from the start, ELBO every eval_elbo steps; the tolerance
  // is below any relative change, so it runs to max_iterations.
  mu = start;
  P = P0;
  std::vector<double> elbos;
  for (int t = 1; t <= max_iterations; ++t) {
    ref.ascent_step(mu, P, h_mu, h_P, eta, t);
    if (t % eval_elbo == 0)
      elbos.push_back(ref.elbo(mu, P));
  }

  // The two computations round differently (exp and the matrix product
  // are vectorised in the engine), by an ulp or so per operation over a
  // few hundred contracting steps: far below this tolerance.
  auto near = [](double a, double b) {
    return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(b));
  };
  ASSERT_EQ(diagnostics.values.size(), elbos.size());
  for (std::size_t k = 0; k < elbos.size(); ++k) {
    EXPECT_EQ(diagnostics.values[k][0], (k + 1.0) * eval_elbo);
    EXPECT_PRED2(near, diagnostics.values[k][2], elbos[k]) << "ELBO " << k;
  }

  // The mean row, then the draws, each (0, log p, log g, zeta).
  ASSERT_EQ(params.values.size(), 1u + outputs);
  const std::vector<double>& mean_row = params.values[0];
  ASSERT_EQ(mean_row.size(), 6u);
  EXPECT_EQ(mean_row[0], 0.0);
  EXPECT_EQ(mean_row[1], 0.0);
  EXPECT_EQ(mean_row[2], 0.0);
  for (int d = 0; d < 3; ++d)
    EXPECT_PRED2(near, mean_row[3 + d], mu(d)) << "mean " << d;
  Eigen::VectorXd z;
  for (int n = 1; n <= outputs; ++n) {
    const Eigen::VectorXd eta_n = unit_normals(copy, 3);
    z = ref.zeta(mu, P, eta_n);
    const std::vector<double>& row = params.values[n];
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[0], 0.0);
    EXPECT_PRED2(near, row[1], log_density(z)) << "draw " << n;
    EXPECT_PRED2(near, row[2], -0.5 * eta_n.squaredNorm()) << "draw " << n;
    for (int d = 0; d < 3; ++d)
      EXPECT_PRED2(near, row[3 + d], z(d)) << "draw " << n << ", " << d;
  }
  // The engine's vector holds the last draw, and no draw is left over.
  for (int d = 0; d < 3; ++d)
    EXPECT_PRED2(near, theta(d), z(d));
  EXPECT_EQ(rng(), copy());
}

}  // namespace
