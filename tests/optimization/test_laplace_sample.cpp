/*
 * Checks laplace_sample, which draws from the normal approximation at a given mode, against
 * densities whose answer is known in closed form. The run helper calls it with a fixed seed and
 * collects log, draws and diagnostics in one laplace_output. pair3_posterior works out the exact
 * mean and precision, which serve both as the mode passed in and as the reference for the results.
 * Because the seed never changes, runs with other options or other numbers of draws can be
 * compared row by row.
 */
#include "../math/tape_state.hpp"
#include "../model/data/svc_test_models.hpp"
#include "../support/posterior_stats.hpp"

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/services/optimize/laplace_sample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vec = Eigen::VectorXd;
using mat = Eigen::MatrixXd;

/** Keeps the members of the records it receives, by key. */
struct recording_structured_writer : vela::callbacks::structured_writer {
  // records counts how many were begun, and open how many of those have not ended; after a
  // complete run open is back at 0.
  int records = 0;
  int open = 0;
  // Values are kept in one map per type. A second write under the same key replaces the first, so
  // only the latest record can be read back.
  std::map<std::string, double> scalars;
  std::map<std::string, vec> vectors;
  std::map<std::string, mat> matrices;

  void begin_record() override {
    ++records;
    ++open;
  }
  void end_record() override { --open; }
  void write(const std::string& key, double value) override {
    scalars[key] = value;
  }
  void write(const std::string& key, const vec& value) override {
    vectors[key] = value;
  }
  void write(const std::string& key, const mat& value) override {
    matrices[key] = value;
  }
};

// Use a new one for each run: the recorders only add to what they hold, and several tests count
// lines and records from zero.
struct laplace_output {
  recording_logger logger;
  recording_writer writer;
  recording_structured_writer diagnostics;
};

// Everything a run emits ends up in out. The seed 4321 is fixed, so two calls with the same model
// and mode give the same leading rows whatever the number of draws, which the comparisons between
// runs below depend on.
template <bool jacobian = false>
void run(laplace_output& out, const vela::model::model_base& model,
         const vec& mode, int draws, bool calculate_lp = true,
         int refresh = 0) {
  vela::callbacks::interrupt interrupt;
  vela::services::internal::laplace_sample<jacobian>(
      model, mode, draws, calculate_lp, 4321u, refresh, interrupt,
      out.logger, out.writer, out.diagnostics);
}

/** The pair model's posterior: mean and precision per coordinate. */
struct pair3_posterior {
  vec mean, precision;
  // Precisions of prior and measurement add up, and the mean weights each by its own. With prior
  // mean 0 and deviation 1, and y = 3 with deviation 0.5, p0 = 1 and p1 = 4, so the precision is 5
  // and the mean 12 / 5 = 2.4.
  pair3_posterior() {
    const svc_test::pair_data& d = svc_test::pair3();
    const Eigen::Index n = static_cast<Eigen::Index>(d.y.size());
    // Sized before the loop, because assigning to an element does not make an Eigen vector grow.
    mean.resize(n);
    precision.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const double p0 = 1 / (d.prior_std[k] * d.prior_std[k]);
      const double p1 = 1 / (d.y_std[k] * d.y_std[k]);
      precision[i] = p0 + p1;
      mean[i] = (d.prior_mean[k] * p0 + d.y[k] * p1) / precision[i];
    }
  }
};

}  // namespace

TEST(LaplaceSample, RecordsTheModeAndDrawsFromTheExactPosterior) {
  const pair3_posterior post;
  // A copy as a std::vector, the type that lp_propto takes.
  const std::vector<double> mode_v(post.mean.data(),
                                   post.mean.data() + post.mean.size());
  const double lp_mode = svc_test::pair3().lp_propto(mode_v);
  const int draws = 4000;
  laplace_output out;
  run(out, svc_test::pair3_model(), post.mean, draws);

  // The record: complete before the draws, with the exact log density and
  // gradient at the mode and minus the diagonal precision as Hessian. The
  // central differences are exact for the quadratic up to rounding: the
  // gradient's rounding error, about eps P max(|x|, 1), divided by the
  // step 6e-6, is near 1e-10 P; 1e-8 P leaves a hundredfold margin.
  EXPECT_EQ(out.diagnostics.records, 1);
  EXPECT_EQ(out.diagnostics.open, 0);
  // at() throws when the key was never written, so a missing entry fails the test instead of
  // reading as 0.
  EXPECT_NEAR(out.diagnostics.scalars.at("lp_mode"), lp_mode, 1e-12);
  const vec& gradient = out.diagnostics.vectors.at("gradient");
  ASSERT_EQ(gradient.size(), 3);
  for (Eigen::Index i = 0; i < 3; ++i)
    EXPECT_NEAR(gradient[i], 0.0, 1e-12);
  const mat& H = out.diagnostics.matrices.at("Hessian");
  ASSERT_EQ(H.rows(), 3);
  ASSERT_EQ(H.cols(), 3);
  for (Eigen::Index i = 0; i < 3; ++i)
    for (Eigen::Index j = 0; j < 3; ++j)
      EXPECT_NEAR(H(i, j), i == j ? -post.precision[i] : 0.0,
                  1e-8 * post.precision.maxCoeff())
          << i << ", " << j;

  // Two densities come before the parameters, so coordinate i of a draw is in column 2 + i.
  ASSERT_EQ(out.writer.lines.at(0),
            "names:log_p__,log_q__,theta.1,theta.2,theta.3");
  ASSERT_EQ(out.writer.values.size(), static_cast<std::size_t>(draws));
  std::vector<std::vector<double>> theta(3);
  for (const std::vector<double>& row : out.writer.values) {
    ASSERT_EQ(row.size(), 5u);
    // log q = -(1/2) sum P (theta - mean)^2, and the approximation is
    // exact for this model: log p - log q is lp_mode on every row.
    double log_q = 0;
    // Adds up the quadratic form by coordinate, which is enough because the precision is diagonal.
    // A precision of 4 and a distance of 0.5 contribute -0.5 * 4 * 0.25 = -0.5.
    for (int i = 0; i < 3; ++i) {
      const double r = row[2 + i] - post.mean[i];
      log_q -= 0.5 * post.precision[i] * r * r;
      theta[static_cast<std::size_t>(i)].push_back(row[2 + i]);
    }
    // log_q is never positive, so the factor is at least 1 and the tolerance widens for draws far
    // from the mode: at log_q = -9 it is 1e-6.
    EXPECT_NEAR(row[1], log_q, 1e-7 * (1 - log_q));
    EXPECT_NEAR(row[0] - row[1], lp_mode, 1e-7 * (1 - log_q));
  }
  // The draws' mean and variance against the posterior's, at 4 Monte
  // Carlo standard errors.
  for (std::size_t i = 0; i < 3; ++i) {
    const Eigen::Index k = static_cast<Eigen::Index>(i);
    // The fixed seed makes this comparison repeatable: it gives the same answer in each run and
    // does not fail now and then by chance.
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_mean(theta[i]),
                                           post.mean[k],
                                           vela_test::mcse_mean(theta[i]))),
              4.0)
        << "mean of coordinate " << i;
    // The variance to expect is the reciprocal of the precision.
    EXPECT_LT(
        std::fabs(vela_test::z_score(vela_test::sample_variance(theta[i]),
                                     1 / post.precision[k],
                                     vela_test::mcse_variance(theta[i]))),
        4.0)
        << "variance of coordinate " << i;
  }

  // Both Jacobian instances agree for a model without transforms.
  laplace_output with_jacobian;
  // Five draws are compared with the first five of the 4000 above. They match exactly because the
  // seed is the same and there is no Jacobian term to add.
  run<true>(with_jacobian, svc_test::pair3_model(), post.mean, 5);
  for (std::size_t n = 0; n < 5; ++n)
    EXPECT_EQ(with_jacobian.writer.values[n], out.writer.values[n]);
}

TEST(LaplaceSample, ReleasesTheTapeAfterEveryDraw) {
  const pair3_posterior post;
  // Taken right before the run, so that the comparison afterwards covers only what the run leaves
  // on the tape.
  const auto before = vela::math::test::tape_state::now();
  laplace_output out;
  run(out, svc_test::pair3_model(), post.mean, 2000);
  EXPECT_EQ(vela::math::test::tape_state::now(), before);
  // Makes sure that the draws really were made; a run that stopped early could leave the tape
  // unchanged too.
  EXPECT_EQ(out.writer.values.size(), 2000u);
}

TEST(LaplaceSample, RefusesBadArgumentsBeforeWritingAnything) {
  const pair3_posterior post;
  struct row {
    // The first two rows have a good mode and a bad count, the third a good count and a mode of
    // the wrong size, so each message has one possible cause.
    vec mode;
    int draws;
    std::string message;
  } rows[] = {
      {post.mean, 0, "Number of draws must be > 0; found draws = 0"},
      {post.mean, -3, "Number of draws must be > 0; found draws = -3"},
      {vec::Zero(1), 10,
       "Specified mode is wrong size; expected 3 unconstrained parameters, "
       "but specified mode has size = 1"},
  };
  for (const row& r : rows) {
    laplace_output out;
    try {
      run(out, svc_test::pair3_model(), r.mode, r.draws);
      FAIL() << "expected std::domain_error: " << r.message;
    } catch (const std::domain_error& e) {
      // One side is a std::string, so this compares the text and not the pointers.
      EXPECT_EQ(e.what(), r.message);
    }
    // The arguments are checked before the header and before the record is begun, so a refused
    // call leaves both outputs untouched.
    EXPECT_TRUE(out.writer.lines.empty());
    EXPECT_EQ(out.diagnostics.records, 0);
  }
}

TEST(LaplaceSample, RefusesAModeWhereTheHessianIsNotNegativeDefinite) {
  // log p = -x0^2 / 2 + x1^2 / 2 has a saddle at 0; -x0^2 / 2 alone is
  // flat in x1. Neither has a normal approximation.
  const std::function<double(const std::vector<double>&, std::vector<double>*)>
      densities[] = {
          [](const std::vector<double>& x, std::vector<double>* g) {
            // The Hessian here is diag(-1, 1): the second coordinate curves upwards, so the point
            // is no maximum.
            if (g) {
              (*g)[0] = -x[0];
              (*g)[1] = x[1];
            }
            return -0.5 * x[0] * x[0] + 0.5 * x[1] * x[1];
          },
          [](const std::vector<double>& x, std::vector<double>* g) {
            if (g) {
              (*g)[0] = -x[0];
              (*g)[1] = 0;
            }
            // The Hessian is diag(-1, 0). Zero curvature has to be refused as well, because its
            // inverse, the variance, would be infinite.
            return -0.5 * x[0] * x[0];
          },
      };
  for (const auto& f : densities) {
    scripted_model model(
        2, [f](const std::vector<double>& x, bool, bool,
               std::vector<double>* g, std::ostream*) { return f(x, g); });
    laplace_output out;
    try {
      // The gradient of both densities vanishes at 0, so only the curvature can be the reason for
      // the refusal.
      run(out, model, vec::Zero(2), 10);
      FAIL() << "expected std::domain_error";
    } catch (const std::domain_error& e) {
      // Looks for the sentence inside the message, which leaves room for further text around it.
      EXPECT_NE(std::string(e.what()).find(
                    "Hessian of the log density at the mode is not negative "
                    "definite"),
                std::string::npos)
          << e.what();
    }
    // The header and the record, which shows the Hessian, but no draw.
    EXPECT_EQ(out.writer.lines,
              std::vector<std::string>{"names:log_p__,log_q__,x.1,x.2"});
    EXPECT_EQ(out.diagnostics.records, 1);
  }
}

TEST(LaplaceSample, RefreshAndCalculateLpSetWhatIsLoggedAndComputed) {
  const pair3_posterior post;
  laplace_output quiet;
  // Without calculate_lp the log_p__ column is still there but holds NaN, while log_q__ is
  // computed as before. A refresh of 0 turns off all logging, including the lines about the
  // stages.
  run(quiet, svc_test::pair3_model(), post.mean, 20, false, 0);
  EXPECT_TRUE(quiet.logger.entries.empty());
  for (const std::vector<double>& row : quiet.writer.values) {
    EXPECT_TRUE(std::isnan(row[0]));
    EXPECT_TRUE(std::isfinite(row[1]));
  }

  // Same seed and mode, so the first 20 of these 250 rows can be held against the quiet run.
  // Column 0 is left out of that comparison because it is NaN there.
  laplace_output chatty;
  run(chatty, svc_test::pair3_model(), post.mean, 250, true, 100);
  // Progress is logged at multiples of refresh, counting from 0: with 250 draws and a refresh of
  // 100 that means 0, 100 and 200, and no line for the last draw.
  EXPECT_EQ(chatty.logger.at("info"),
            (std::vector<std::string>{
                "Calculating Hessian", "Calculating inverse of Cholesky factor",
                "Generating draws", "iteration: 0", "iteration: 100",
                "iteration: 200"}));
  // Drawing does not depend on calculate_lp or refresh.
  for (std::size_t n = 0; n < 20; ++n)
    for (std::size_t k = 1; k < 5; ++k)
      EXPECT_EQ(quiet.writer.values[n][k], chatty.writer.values[n][k]);
}
