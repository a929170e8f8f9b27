// Phase-space points, the three Euclidean metrics and the potential refresh.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/dense_e_metric.hpp"
#include "vela/mcmc/diag_e_metric.hpp"
#include "vela/mcmc/unit_e_metric.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using vela::mcmc::dense_e_metric;
using vela::mcmc::dense_e_point;
using vela::mcmc::diag_e_metric;
using vela::mcmc::diag_e_point;
using vela::mcmc::ps_point;
using vela::mcmc::unit_e_metric;
using vela::mcmc::unit_e_point;
using model_t = vela::model::model_base;
using rng_t = boost::random::mixmax;

// With the inverse metric M, the kinetic energy is p'Mp / 2 and the velocity is Mp. The velocity
// is available both as a return value from dtau_dp and through the output argument of velocity,
// and the two must agree.
TEST(Metrics, KineticEnergiesAndVelocitiesOfWorkedExamples) {
  auto model = svc_test::scripted_model(2, svc_test::std_normal);
  Eigen::VectorXd v(2);

  unit_e_metric<model_t, rng_t> unit(model);
  unit_e_point zu(2);
  zu.p << 3, 4;
  EXPECT_DOUBLE_EQ(unit.T(zu), 12.5);  // (9 + 16) / 2
  EXPECT_EQ(unit.dtau_dp(zu), zu.p);
  unit.velocity(zu, v);
  EXPECT_EQ(v, zu.p);

  diag_e_metric<model_t, rng_t> diag(model);
  diag_e_point zd(2);
  zd.p << 3, 4;
  zd.inv_e_metric_ << 1, 0.25;
  EXPECT_DOUBLE_EQ(diag.T(zd), 6.5);  // (9 * 1 + 16 * 0.25) / 2
  Eigen::VectorXd expected_d(2);
  expected_d << 3, 1;
  EXPECT_EQ(diag.dtau_dp(zd), expected_d);
  diag.velocity(zd, v);
  EXPECT_EQ(v, expected_d);

  dense_e_metric<model_t, rng_t> dense(model);
  dense_e_point ze(2);
  ze.p << 1, 2;
  // Eigen's comma initializer fills row by row, so the rows are (2, 1) and (1, 3). The matrix has
  // to be symmetric to serve as an inverse metric.
  ze.inv_e_metric_ << 2, 1, 1, 3;
  // p'Mp = 2 + 2 * 1 * 2 + 3 * 4 = 18; Mp = (4, 7).
  EXPECT_DOUBLE_EQ(dense.T(ze), 9);
  Eigen::VectorXd expected_e(2);
  expected_e << 4, 7;
  EXPECT_EQ(dense.dtau_dp(ze), expected_e);
  dense.velocity(ze, v);
  EXPECT_EQ(v, expected_e);

  // The rest of the interface: 2T - q.g, zero dtau_dq, dphi_dq = g.
  ze.q << 1, -1;
  // The gradient is set by hand, so these checks use the point's stored g and not one evaluated
  // from the model. Here q.g = 0.5 - 2 = -1.5, which makes dG_dt 19.5.
  ze.g << 0.5, 2;
  vela::callbacks::logger logger;
  EXPECT_DOUBLE_EQ(dense.dG_dt(ze, logger), 18 - (0.5 - 2));
  EXPECT_EQ(dense.dtau_dq(ze, logger), Eigen::VectorXd::Zero(2));
  EXPECT_EQ(dense.dphi_dq(ze, logger), ze.g);
  EXPECT_DOUBLE_EQ(dense.tau(ze), dense.T(ze));
}

// Momenta are normal with the metric as covariance, the inverse of what the point stores. A large
// inverse metric entry therefore means a small momentum.
TEST(Metrics, MomentumDrawsScaleTheUnitNormalsByTheMetric) {
  auto model = svc_test::scripted_model(2, svc_test::std_normal);
  rng_t rng(1, 2, 3, 4);
  // Takes the generator by value, so it previews the next two normals without advancing the
  // caller's generator. It has to be called before each sample_p, which then consumes the same
  // draws in the same order, first coordinate first.
  auto normals = [](rng_t copy) {
    boost::random::normal_distribution<> n;
    Eigen::VectorXd u(2);
    u(0) = n(copy);
    u(1) = n(copy);
    return u;
  };

  unit_e_metric<model_t, rng_t> unit(model);
  unit_e_point zu(2);
  Eigen::VectorXd u = normals(rng);
  unit.sample_p(zu, rng);
  EXPECT_EQ(zu.p, u);

  diag_e_metric<model_t, rng_t> diag(model);
  diag_e_point zd(2);
  // Each normal is divided by the square root of its entry: sqrt(4) = 2 halves the first, and
  // sqrt(0.25) = 0.5 doubles the second.
  zd.inv_e_metric_ << 4, 0.25;
  u = normals(rng);
  diag.sample_p(zd, rng);
  EXPECT_DOUBLE_EQ(zd.p(0), u(0) / 2);
  EXPECT_DOUBLE_EQ(zd.p(1), u(1) * 2);

  // M = [4 2; 2 3] = L L' with L = [2 0; 1 sqrt(2)]; p solves L'p = u:
  // p2 = u2 / sqrt(2), p1 = (u1 - p2) / 2.
  dense_e_metric<model_t, rng_t> dense(model);
  dense_e_point ze(2);
  // The off-diagonal entries make the components of p depend on each other. Solving L'p = u gives
  // p the covariance (L L')^-1, which is the metric itself, and the solve runs from the last
  // component back to the first.
  ze.inv_e_metric_ << 4, 2, 2, 3;
  u = normals(rng);
  dense.sample_p(ze, rng);
  const double p2 = u(1) / std::sqrt(2.0);
  EXPECT_NEAR(ze.p(1), p2, 1e-15);
  EXPECT_NEAR(ze.p(0), (u(0) - p2) / 2, 1e-15);
}

// Both functions append to the vector they are given, so the entries already there, "kept" and -1,
// must survive. Names and values have to come in the same order to line up as columns.
TEST(Points, DiagnosticNamesAndValuesArePositionMomentumGradient) {
  diag_e_point z(2);
  z.q << 1, 2;
  z.p << 3, 4;
  z.g << 5, 6;
  std::vector<std::string> model_names{"a", "b"};
  std::vector<std::string> names{"kept"};
  z.get_param_names(model_names, names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a", "b", "p_a", "p_b",
                                             "g_a", "g_b"}));
  std::vector<double> values{-1};
  z.get_params(values);
  EXPECT_EQ(values, (std::vector<double>{-1, 1, 2, 3, 4, 5, 6}));
}

// A plain ps_point carries no inverse metric, so the assignment replaces only q, p, g and V.
// Losing the metric here would silently change the kinetic energy of the target point.
TEST(Points, AssigningAPlainPointKeepsTheTargetsMetric) {
  diag_e_point z(2);
  z.inv_e_metric_ << 2, 3;
  ps_point plain(2);
  plain.q << 1, 1;
  plain.p << 2, 2;
  plain.g << 3, 3;
  plain.V = 7;
  z = plain;
  EXPECT_EQ(z.q, plain.q);
  EXPECT_EQ(z.p, plain.p);
  EXPECT_EQ(z.g, plain.g);
  EXPECT_EQ(z.V, 7);
  EXPECT_EQ(z.inv_e_metric_, Eigen::Vector2d(2, 3));
}

TEST(Points, MetricTextLines) {
  // The points are held through base class pointers, so write_metric must dispatch to the derived
  // type to give three different texts. The pointers own nothing; they refer to locals that
  // outlive the loop.
  struct {
    const char* what;
    ps_point* point;
    std::vector<std::string> lines;
  } cases[3];
  unit_e_point u(2);
  diag_e_point d(3);
  d.inv_e_metric_ << 1, 0.5, 1.0 / 3;
  dense_e_point e(2);
  // The values show the number format, with six significant digits: 1/3 is written as 0.333333 and
  // 1e-7 in exponent form as 1e-07.
  e.inv_e_metric_ << 2, 0.25, 0.25, 1e-7;
  cases[0] = {"unit", &u, {"message:No free parameters for unit metric"}};
  cases[1] = {"diag",
              &d,
              {"message:Diagonal elements of inverse mass matrix:",
               "message:1, 0.5, 0.333333"}};
  cases[2] = {"dense",
              &e,
              {"message:Elements of inverse mass matrix:", "message:2, 0.25",
               "message:0.25, 1e-07"}};
  for (const auto& c : cases) {
    svc_test::recording_writer w;
    c.point->write_metric(w);
    EXPECT_EQ(w.lines, c.lines) << c.what;
  }
  // Without parameters: the heading and one empty line.
  diag_e_point d0(0);
  dense_e_point e0(0);
  svc_test::recording_writer w;
  // Both points write to the same recorder, so the expected lines are the two outputs one after
  // the other. The dense point has no rows, yet it still writes its empty line.
  d0.write_metric(w);
  e0.write_metric(w);
  EXPECT_EQ(w.lines,
            (std::vector<std::string>{
                "message:Diagonal elements of inverse mass matrix:", "message:",
                "message:Elements of inverse mass matrix:", "message:"}));
}

TEST(Points, NoParametersGiveEmptyVectorsAndZeroKineticEnergy) {
  auto model = svc_test::scripted_model(0, svc_test::std_normal);
  diag_e_metric<model_t, rng_t> diag(model);
  diag_e_point z(0);
  EXPECT_EQ(diag.T(z), 0);
  rng_t rng(1, 2, 3, 4);
  // A copy of the generator state, compared after the draw: with no coordinates, sample_p must
  // consume no random numbers, or later draws would shift.
  const rng_t before = rng;
  diag.sample_p(z, rng);
  EXPECT_TRUE(rng == before);
}

// Sampling works with a potential, so both the log density and its gradient change sign. The
// reference is lp_propto, so V is defined only up to an additive constant.
TEST(UpdatePotentialGradient, StoresMinusLogDensityAndItsGradient) {
  const svc_test::pair_data data{
      {1.0, -0.5}, {0.0, 1.0}, {2.0, 0.5}, {1.0, 1.0}};
  auto model = mcmc_test::pair_model(data);
  unit_e_metric<model_t, rng_t> metric(*model);
  unit_e_point z(2);
  z.q << 0.3, -0.2;
  vela::callbacks::logger logger;
  metric.update_potential_gradient(z, logger);
  const std::vector<double> q{0.3, -0.2};
  EXPECT_NEAR(z.V, -data.lp_propto(q), 1e-14);
  const std::vector<double> grad = data.grad(q);
  EXPECT_NEAR(z.g(0), -grad[0], 1e-14);
  EXPECT_NEAR(z.g(1), -grad[1], 1e-14);
}

TEST(UpdatePotentialGradient,
     RefusedPositionGivesInfinitePotentialAndFiveLines) {
  svc_test::scripted_model model(
      1,
      [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
         std::ostream*) -> double {
        if (x[0] > 1) throw std::domain_error("x is too large");
        if (g) (*g)[0] = -x[0];
        return -0.5 * x[0] * x[0];
      });
  unit_e_metric<svc_test::scripted_model, rng_t> metric(model);
  unit_e_point z(1);
  svc_test::recording_logger logger;
  // An accepted evaluation comes first to give g a known value: the model writes -0.5 and the
  // metric negates it to 0.5. The refusal below then starts from that value.
  z.q << 0.5;
  metric.update_potential_gradient(z, logger);
  EXPECT_EQ(z.g(0), 0.5);
  EXPECT_TRUE(logger.entries.empty());

  // The model throws before touching the gradient, but the sign change is still applied to the old
  // contents, turning 0.5 into -0.5. The infinite potential gives the state an acceptance
  // probability of exp(-inf) = 0.
  z.q << 2;
  metric.update_potential_gradient(z, logger);
  EXPECT_EQ(z.V, std::numeric_limits<double>::infinity());
  EXPECT_EQ(z.g(0), -0.5);  // minus the previous gradient
  // The second line is the exception's own text. The fixed lines surround it, and an empty line
  // closes the message.
  EXPECT_EQ(logger.at("error"),
            (std::vector<std::string>{
                "Informational Message: The current Metropolis proposal is "
                "about to be rejected because of the following issue:",
                "x is too large",
                "If this warning occurs sporadically, such as for highly "
                "constrained variable types like covariance matrices, then the "
                "sampler is fine,",
                "but if this warning occurs often then your model may be "
                "either severely ill-conditioned or misspecified.",
                ""}));
  // Counts entries of every level, so nothing besides the five error lines was logged.
  EXPECT_EQ(logger.entries.size(), 5u);
}

// std::out_of_range and std::domain_error both derive from std::logic_error, so handling the
// common base would wrongly turn this failure into a refused position. It must reach the caller,
// and without any log lines.
TEST(UpdatePotentialGradient, OtherExceptionsPassUnchanged) {
  svc_test::scripted_model model(
      1,
      [](const std::vector<double>&, bool, bool, std::vector<double>*,
         std::ostream*) -> double { throw std::out_of_range("index"); });
  unit_e_metric<svc_test::scripted_model, rng_t> metric(model);
  unit_e_point z(1);
  z.q << 0;
  svc_test::recording_logger logger;
  EXPECT_THROW(metric.update_potential_gradient(z, logger), std::out_of_range);
  EXPECT_TRUE(logger.entries.empty());
}

}  // namespace
