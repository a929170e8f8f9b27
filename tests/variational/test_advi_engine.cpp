// The ADVI engine: its ELBO estimate, the eta adaptation and the stochastic
// gradient ascent's convergence tests, progress table and notes, driven by
// scripted models whose ELBO sequence the test chooses.

#include "tests/support/case_names.hpp"
#include "variational_test_support.hpp"
#include "vela/variational/advi.hpp"
#include "vela/variational/normal_fullrank.hpp"
#include "vela/variational/normal_meanfield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using advi_test::message_of;
using advi_test::recording_logger;
using advi_test::recording_writer;
using advi_test::scripted_model;
using vela::variational::normal_fullrank;
using vela::variational::normal_meanfield;

template <class Q>
using engine = vela::variational::advi<scripted_model, Q, boost::random::mixmax>;

const double unit_entropy = 1.4189385332046727;  // (1 + log 2 pi) / 2

TEST(AdviEngine, RefusesCountsThatAreNotPositive) {
  scripted_model model(1, advi_test::always_rejects);
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(1);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  const std::string labels[4]
      = {"Number of Monte Carlo samples for gradients",
         "Number of Monte Carlo samples for ELBO",
         "Evaluate ELBO at every eval_elbo iteration",
         "Number of posterior samples for output"};
  for (int which = 0; which < 4; ++which) {
    int counts[4] = {1, 1, 1, 1};
    counts[which] = which == 2 ? -3 : 0;
    EXPECT_EQ(message_of<std::domain_error>([&] {
                engine<normal_meanfield>(model, theta, rng, counts[0],
                                         counts[1], counts[2], counts[3]);
              }),
              "vela::variational::advi: " + labels[which] + " is "
                  + std::to_string(counts[which]) + ", but must be positive!");
  }
}

TEST(AdviEngine, ElboEstimateMatchesTheClosedForm) {
  // Target N(0, I) with its full density; q = N(mu, diag(sigma^2)):
  //   ELBO = sum_d -(mu_d^2 + sigma_d^2) / 2 + 1/2 + log sigma_d,
  // and log p(zeta) has variance sum_d mu_d^2 sigma_d^2 + sigma_d^4 / 2
  // under q, which gives the estimate's standard error.
  scripted_model model(3, svc_test::std_normal);
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(3);
  boost::random::mixmax rng(0u, 1u, 5u, 1u);
  const int draws = 400;
  engine<normal_meanfield> advi(model, theta, rng, 1, draws, 1, 1);
  Eigen::VectorXd mu(3), omega(3);
  mu << 1, -2, 0.5;
  omega << 0, std::log(0.5), std::log(2.0);
  double exact = 0, variance = 0;
  for (int d = 0; d < 3; ++d) {
    const double s2 = std::exp(2 * omega(d));
    exact += -(mu(d) * mu(d) + s2) / 2 + 0.5 + omega(d);
    variance += mu(d) * mu(d) * s2 + s2 * s2 / 2;
  }
  recording_logger logger;
  const double elbo = advi.calc_ELBO(normal_meanfield(mu, omega), logger);
  EXPECT_NEAR(elbo, exact, 4 * std::sqrt(variance / draws));
  EXPECT_EQ(model.num_double_evals, draws);
}

TEST(AdviEngine, ElboEstimateGivesUpAfterAsManyDropsAsDraws) {
  // A rejected point and a density that is not finite are both drops.
  scripted_model rejecting(2, advi_test::always_rejects);
  scripted_model infinite(2, [](const std::vector<double>&, bool, bool,
                                std::vector<double>*, std::ostream*) {
    return std::numeric_limits<double>::infinity();
  });
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(2);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  recording_logger logger;
  for (scripted_model* model : {&rejecting, &infinite}) {
    for (int draws : {1, 7}) {
      engine<normal_fullrank> advi(*model, theta, rng, 1, draws, 1, 1);
      EXPECT_EQ(message_of<std::domain_error>(
                    [&] { advi.calc_ELBO(normal_fullrank(theta), logger); }),
                "vela::variational::advi::calc_ELBO: The number of dropped "
                "evaluations has reached its maximum amount ("
                    + std::to_string(draws)
                    + "). Your model may be either severely ill-conditioned "
                      "or misspecified.");
    }
  }
  EXPECT_EQ(infinite.num_double_evals, 1 + 7);
  // Only domain errors are rejections; anything else is not absorbed.
  scripted_model broken(2, [](const std::vector<double>&, bool, bool,
                              std::vector<double>*, std::ostream*) -> double {
    throw std::out_of_range("broken");
  });
  engine<normal_meanfield> advi(broken, theta, rng, 1, 10, 1, 1);
  EXPECT_EQ(message_of<std::out_of_range>(
                [&] { advi.calc_ELBO(normal_meanfield(theta), logger); }),
            "broken");
}

TEST(AdviEngine, ElboGradientChecksItsSizes) {
  scripted_model model(2, advi_test::always_rejects);
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(2);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  recording_logger logger;
  engine<normal_meanfield> advi(model, theta, rng, 1, 1, 1, 1);
  normal_meanfield grad3(3);
  EXPECT_EQ(message_of<std::invalid_argument>([&] {
              advi.calc_ELBO_grad(normal_meanfield(theta), grad3, logger);
            }),
            "vela::variational::advi::calc_ELBO_grad: Dimension of elbo_grad "
            "(3) and Dimension of variational q (2) must match in size");
  EXPECT_EQ(message_of<std::invalid_argument>([&] {
              advi.calc_ELBO_grad(normal_meanfield(3), grad3, logger);
            }),
            "vela::variational::advi::calc_ELBO_grad: Dimension of "
            "variational q (3) and Dimension of variables in model (2) must "
            "match in size");
}

// With a flat density on the gradient path, every gradient is the
// entropy's alone, d/domega = 1 and d/dmu = 0, so the ascent is
// deterministic: in A = 1 adaptation step of candidate eta the squared-
// gradient history is 1 and omega moves to eta / (1 + 1). The ELBO path
// then sees log p = -|theta|^2 / (2 e), a N(0, e I) target, so that per
// coordinate ELBO(omega) = omega - e^(2 omega) / (2 e) + const is largest
// at omega = 1/2: of the candidates' omega = 50, 5, 0.5, 0.05, 0.005 the
// third, eta = 1, is best, and the fourth's drop ends the search early.
TEST(AdviEngine, AdaptationPicksTheCandidateWithTheLargestElbo) {
  const int dim = 100;  // the ELBO gaps grow with D faster than the noise
  scripted_model model(dim, advi_test::split_density(
                                advi_test::flat_gradient,
                                [](const std::vector<double>& x) {
                                  double lp = 0;
                                  for (double v : x)
                                    lp -= v * v / (2 * std::exp(1.0));
                                  return lp;
                                }));
  Eigen::VectorXd theta = Eigen::VectorXd::Constant(dim, 0.25);
  boost::random::mixmax rng(0u, 1u, 9u, 1u);
  engine<normal_meanfield> advi(model, theta, rng, 1, 100, 1, 1);
  normal_meanfield q(theta);
  recording_logger logger;
  EXPECT_EQ(advi.adapt_eta(q, 1, logger), 1.0);
  EXPECT_EQ(logger.at("info"),
            (std::vector<std::string>{
                "Begin eta adaptation.",
                "Iteration: 1 / 5 [ 20%]  (Adaptation)",
                "Iteration: 2 / 5 [ 40%]  (Adaptation)",
                "Iteration: 3 / 5 [ 60%]  (Adaptation)",
                "Iteration: 4 / 5 [ 80%]  (Adaptation)",
                "Success! Found best value [eta = 1] earlier than expected.",
                ""}));
  // Back at the start, N(theta, I).
  EXPECT_EQ(q.mean(), theta);
  EXPECT_EQ(q.omega(), Eigen::VectorXd::Zero(dim));
}

// A double density that returns the next value of a script on each call,
// whatever the point: with one ELBO draw, the ELBO sequence is the script
// plus the entropy, which the tests keep negligible or known.
scripted_model::density_fn scripted_elbo(std::vector<double> script) {
  auto calls = std::make_shared<std::size_t>(0);
  return advi_test::split_density(
      advi_test::flat_gradient,
      [script, calls](const std::vector<double>&) -> double {
        const std::size_t k = (*calls)++;
        if (k >= script.size() || std::isnan(script[k]))
          throw std::domain_error("scripted rejection");
        return script[k];
      });
}

TEST(AdviEngine, AdaptationTakesTheLastCandidateWhenEveryTrialImproves) {
  // ELBOs of a million apart dwarf the entropy's change (omega < 700).
  scripted_model model(1, scripted_elbo({-1e7, -6e6, -5e6, -4e6, -3e6, -2e6}));
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(1);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  engine<normal_fullrank> advi(model, theta, rng, 1, 1, 1, 1);
  normal_fullrank q(theta);
  recording_logger logger;
  EXPECT_EQ(advi.adapt_eta(q, 50, logger), 0.01);
  EXPECT_EQ(logger.at("info"),
            (std::vector<std::string>{
                "Begin eta adaptation.",
                "Iteration:   1 / 250 [  0%]  (Adaptation)",
                "Iteration:  50 / 250 [ 20%]  (Adaptation)",
                "Iteration: 100 / 250 [ 40%]  (Adaptation)",
                "Iteration: 150 / 250 [ 60%]  (Adaptation)",
                "Iteration: 200 / 250 [ 80%]  (Adaptation)",
                "Iteration: 250 / 250 [100%]  (Adaptation)",
                "Success! Found best value [eta = 0.01].", ""}));
  EXPECT_EQ(q.L_chol(), Eigen::MatrixXd::Identity(1, 1));
}

// ELBOs a million apart dwarf the entropy's change (omega < 51 with A = 1).
struct adapt_choice {
  const char* what;
  std::vector<double> script;  // the initial ELBO, then one per candidate
  double eta;
  const char* success;
};

TEST(AdviEngine, AdaptationStopsAtTheFirstDropAfterBeatingTheStart) {
  const adapt_choice cases[] = {
      {"the second candidate is worse than the first",
       {-1e7, -1e6, -2e6}, 100,
       "Success! Found best value [eta = 100] earlier than expected."},
      {"a drop before any candidate beat the start does not count",
       {-1e6, -2e6, -3e6, -5e5, -6e5}, 1,
       "Success! Found best value [eta = 1] earlier than expected."},
      {"the last candidate is worse than the fourth",
       {-1e7, -5e6, -4e6, -3e6, -2e6, -3e6}, 0.1,
       "Success! Found best value [eta = 0.1]."},
  };
  for (const auto& c : cases) {
    scripted_model model(1, scripted_elbo(c.script));
    Eigen::VectorXd theta = Eigen::VectorXd::Constant(1, 0.5);
    boost::random::mixmax rng(0u, 1u, 1u, 1u);
    engine<normal_meanfield> advi(model, theta, rng, 1, 1, 1, 1);
    normal_meanfield q(theta);
    recording_logger logger;
    EXPECT_EQ(advi.adapt_eta(q, 1, logger), c.eta) << c.what;
    const std::vector<std::string> info = logger.at("info");
    ASSERT_GE(info.size(), 2u) << c.what;
    EXPECT_EQ(info[info.size() - 2], c.success) << c.what;
    EXPECT_EQ(info.back(), "") << c.what;
    // One progress line per candidate tried.
    EXPECT_EQ(info.size(), 1 + (c.script.size() - 1) + 2) << c.what;
    EXPECT_EQ(q.mean(), theta) << c.what;
    EXPECT_EQ(q.omega(), Eigen::VectorXd::Zero(1)) << c.what;
  }
}

struct adapt_failure {
  const char* what;
  std::vector<double> script;  // NaN: the evaluation is rejected
  int iterations;
  const char* message;
};

TEST(AdviEngine, AdaptationFailuresHaveTheirMessages) {
  const double rejected = std::numeric_limits<double>::quiet_NaN();
  const adapt_failure cases[] = {
      {"the starting ELBO is rejected", {rejected}, 5,
       "vela::variational::advi::adapt_eta: Cannot compute ELBO using the "
       "initial variational distribution. Your model may be either severely "
       "ill-conditioned or misspecified."},
      {"every trial's ELBO is rejected",
       {-1e6, rejected, rejected, rejected, rejected, rejected}, 2,
       "vela::variational::advi::adapt_eta: All proposed step-sizes failed. "
       "Your model may be either severely ill-conditioned or misspecified."},
      {"no trial beats the start", {1e7, 1e6, 2e6, 3e6, 4e6, 5e6}, 1,
       "vela::variational::advi::adapt_eta: All proposed step-sizes failed. "
       "Your model may be either severely ill-conditioned or misspecified."},
      {"no adaptation iterations", {0}, 0,
       "vela::variational::advi::adapt_eta: Number of adaptation iterations "
       "is 0, but must be positive!"},
  };
  for (const auto& c : cases) {
    scripted_model model(1, scripted_elbo(c.script));
    Eigen::VectorXd theta = Eigen::VectorXd::Zero(1);
    boost::random::mixmax rng(0u, 1u, 1u, 1u);
    engine<normal_meanfield> advi(model, theta, rng, 1, 1, 1, 1);
    normal_meanfield q(theta);
    recording_logger logger;
    EXPECT_EQ(message_of<std::domain_error>(
                  [&] { advi.adapt_eta(q, c.iterations, logger); }),
              c.message)
        << c.what;
  }
}

// The ascent over a scripted ELBO sequence. eta = 1e-9 keeps the entropy
// at D (1 + log 2 pi) / 2 to within 1e-7, and the script subtracts it, so
// the ELBO estimates are the targets.
struct ascent_case {
  const char* what;
  int max_iterations;
  int eval_elbo;
  double tol_rel_obj;
  std::vector<double> elbos;       // one per evaluation
  std::vector<std::string> notes;  // the note of each table row
  bool previous_larger;            // the "previous iteration" message
  bool reached_max;                // the "maximum number" message
};

std::string row(int t, double elbo, double mean, double median) {
  char text[128];
  std::snprintf(text, sizeof text, "  %4d  %15.3f  %16.3f  %15.3f", t, elbo,
                mean, median);
  return text;
}

class AdviAscent : public ::testing::TestWithParam<ascent_case> {};

TEST_P(AdviAscent, StopsWithItsNotes) {
  const ascent_case& c = GetParam();
  std::vector<double> script;
  for (double e : c.elbos)
    script.push_back(e - unit_entropy);
  scripted_model model(1, scripted_elbo(script));
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(1);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  engine<normal_meanfield> advi(model, theta, rng, 1, 1, c.eval_elbo, 1);
  normal_meanfield q(theta);
  recording_logger logger;
  recording_writer diagnostics;
  advi.stochastic_gradient_ascent(q, 1e-9, c.tol_rel_obj, c.max_iterations,
                                  logger, diagnostics);

  const std::vector<std::string> info = logger.at("info");
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[0], "Begin stochastic gradient ascent.");
  EXPECT_EQ(info[1],
            "  iter             ELBO   delta_ELBO_mean   delta_ELBO_med   "
            "notes ");
  ASSERT_EQ(diagnostics.values.size(), c.notes.size());
  std::size_t line = 2;
  for (std::size_t k = 0; k < c.notes.size(); ++k, ++line) {
    const int t = static_cast<int>(k + 1) * c.eval_elbo;
    ASSERT_LT(line, info.size());
    // A row is 58 characters of numbers, the note after them.
    EXPECT_EQ(info[line].substr(0, 6), row(t, 0, 0, 0).substr(0, 6));
    EXPECT_EQ(info[line].substr(58), c.notes[k]) << c.what << ", row " << k;
    EXPECT_EQ(diagnostics.values[k][0], t);
    EXPECT_NEAR(diagnostics.values[k][2], c.elbos[k], 1e-6);
  }
  const std::vector<std::string> tail(info.begin() + line, info.end());
  std::vector<std::string> expected_tail;
  if (c.previous_larger) {
    expected_tail.push_back(
        "Informational Message: The ELBO at a previous iteration is larger "
        "than the ELBO upon convergence!");
    expected_tail.push_back(
        "This variational approximation may not have converged to a good "
        "optimum.");
  }
  if (c.reached_max) {
    expected_tail.push_back(
        "Informational Message: The maximum number of iterations is reached! "
        "The algorithm may not have converged.");
    expected_tail.push_back(
        "This variational approximation is not guaranteed to be meaningful.");
  }
  EXPECT_EQ(tail, expected_tail) << c.what;
}

const char* const median = "   MEDIAN ELBO CONVERGED";
const char* const both = "   MEAN ELBO CONVERGED   MEDIAN ELBO CONVERGED";
const char* const diverging = "   MAY BE DIVERGING... INSPECT ELBO";

const ascent_case ascent_cases[] = {
    // W = 2 (12 * 0.1 / 1 = 1.2 < 2). The first change is |0 - e| / |e| = 1.
    {"a constant ELBO converges by both tests once the first change is out",
     12, 1, 0.01, {-100, -100, -100}, {"", "", both}, false, false},
    // W = 3: {1, 0, 0} has median 0 and mean 1/3.
    {"the median converges first", 30, 1, 0.01, {-100, -100, -100},
     {"", "", median}, false, false},
    // Halving ELBOs change by exactly 1 each time; with W = 10 the six
    // such changes hold the upper median at 1 until six zeros have come
    // in, at the twelfth evaluation. At the eleventh (t = 1100 > 10 * 100)
    // that median of 1 > 0.5 also draws the divergence note.
    {"the window holds the last W = 10 changes", 10000, 100, 0.01,
     {-64, -32, -16, -8, -4, -2, -2, -2, -2, -2, -2, -2},
     {"", "", "", "", "", "", "", "", "", "", diverging, median}, false,
     false},
    // Changes of 2/3 and 2 alternate: a note from t > 10 on, at 11 not 10.
    {"diverging", 12, 1, 0.01,
     {-100, -300, -100, -300, -100, -300, -100, -300, -100, -300, -100, -300},
     {"", "", "", "", "", "", "", "", "", "", diverging, diverging}, false,
     true},
    {"convergence after a larger ELBO", 20, 1, 0.01, {-50, -100, -100, -100},
     {"", "", "", both}, true, false},
    {"no evaluation before max_iterations", 5, 10, 0.01, {}, {}, false, true},
    // Converged and out of iterations in the same step: both messages.
    {"converged at the last iteration", 6, 2, 0.01, {-10, -10, -10},
     {"", "", both}, false, true},
};

INSTANTIATE_TEST_SUITE_P(Scripted, AdviAscent,
                         ::testing::ValuesIn(ascent_cases),
                         [](const auto& info) { return test_support::case_name(info.param.what); });

TEST(AdviEngine, TableRowShowsTheWindowsMeanAndUpperMedian) {
  // Changes 1, 0.3, 0.1 with W = 2: the window holds {0.3, 0.1}, whose
  // mean is 0.2 and whose upper middle value 0.3.
  const std::vector<double> elbos{-70, -100, -100 / 1.1};
  std::vector<double> script;
  for (double e : elbos)
    script.push_back(e - unit_entropy);
  scripted_model model(1, scripted_elbo(script));
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(1);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  engine<normal_meanfield> advi(model, theta, rng, 1, 1, 1, 1);
  normal_meanfield q(theta);
  recording_logger logger;
  recording_writer diagnostics;
  advi.stochastic_gradient_ascent(q, 1e-9, 0.01, 3, logger, diagnostics);
  const std::vector<std::string> info = logger.at("info");
  ASSERT_GE(info.size(), 5u);
  EXPECT_EQ(info[2], row(1, -70, 1, 1));
  EXPECT_EQ(info[3], row(2, -100, (1 + 0.3) / 2, 1));
  EXPECT_EQ(info[4], row(3, -90.909, 0.2, 0.3));
}

TEST(AdviEngine, AscentRefusesSettingsThatAreNotPositive) {
  scripted_model model(1, scripted_elbo({}));
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(1);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  engine<normal_meanfield> advi(model, theta, rng, 1, 1, 1, 1);
  normal_meanfield q(theta);
  recording_logger logger;
  recording_writer diagnostics;
  const std::string f = "vela::variational::advi::stochastic_gradient_ascent: ";
  EXPECT_EQ(message_of<std::domain_error>([&] {
              advi.stochastic_gradient_ascent(q, 0, 0.01, 10, logger,
                                              diagnostics);
            }),
            f + "Eta stepsize is 0, but must be positive!");
  EXPECT_EQ(message_of<std::domain_error>([&] {
              advi.stochastic_gradient_ascent(q, 1, -0.5, 10, logger,
                                              diagnostics);
            }),
            f + "Relative objective function tolerance is -0.5, but must be "
                "positive!");
  EXPECT_EQ(message_of<std::domain_error>([&] {
              advi.stochastic_gradient_ascent(q, 1, 0.01, 0, logger,
                                              diagnostics);
            }),
            f + "Maximum iterations is 0, but must be positive!");
}

}  // namespace
