#include "../model/data/svc_test_models.hpp"

#include "vela/callbacks/interrupt.hpp"
#include "vela/io/empty_var_context.hpp"
#include "vela/optimization/newton.hpp"
#include "vela/services/optimize/bfgs.hpp"
#include "vela/services/optimize/lbfgs.hpp"
#include "vela/services/optimize/newton.hpp"
#include "vela/services/optimize/progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vela::model::model_base;

const std::string header
    = "    Iter      log prob        ||dx||      ||grad||       alpha      "
      "alpha0  # evals  Notes ";

/** The pair model's mode: its posterior mean, coordinate by coordinate. */
std::vector<double> pair3_mode() {
  const svc_test::pair_data& d = svc_test::pair3();
  std::vector<double> mode;
  for (std::size_t i = 0; i < d.y.size(); ++i) {
    const double p0 = 1 / (d.prior_std[i] * d.prior_std[i]);
    const double p1 = 1 / (d.y_std[i] * d.y_std[i]);
    mode.push_back((d.prior_mean[i] * p0 + d.y[i] * p1) / (p0 + p1));
  }
  return mode;
}

/** The posterior standard deviations, 1 / sqrt(precision). */
std::vector<double> pair3_sd() {
  const svc_test::pair_data& d = svc_test::pair3();
  std::vector<double> sd;
  for (std::size_t i = 0; i < d.y.size(); ++i)
    sd.push_back(1 / std::sqrt(1 / (d.prior_std[i] * d.prior_std[i])
                               + 1 / (d.y_std[i] * d.y_std[i])));
  return sd;
}

/**
 * Checks a written row (lp, theta) against the mode: each coordinate
 * within 1e-3 posterior standard deviations. The default relative
 * gradient test stops once g^T H^-1 g < 1e7 eps max(1, |f|), which bounds
 * the Mahalanobis distance to the mode by about 5e-5 here; lp is then
 * within half the squared distance, below (1e-3)^2 D / 2, of its maximum.
 */
void expect_at_mode(const std::vector<double>& row) {
  const std::vector<double> mode = pair3_mode();
  const std::vector<double> sd = pair3_sd();
  ASSERT_EQ(row.size(), mode.size() + 1);
  for (std::size_t i = 0; i < mode.size(); ++i)
    EXPECT_NEAR(row[i + 1], mode[i], 1e-3 * sd[i]) << "coordinate " << i;
  EXPECT_NEAR(row[0], svc_test::pair3().lp_propto(mode),
              0.5e-6 * static_cast<double>(mode.size()));
}

struct run_output {
  int code;
  recording_logger logger;
  recording_writer writer;
};

enum class algorithm { lbfgs, bfgs, newton };

/** One run of a service with the command line's default settings, changed
    by the arguments given. */
run_output run(algorithm a, model_base& model, int num_iterations = 2000,
               bool save_iterations = false, int refresh = 100,
               vela::callbacks::interrupt* interrupt = nullptr,
               double tol_rel_grad = 1e7) {
  run_output out;
  vela::io::empty_var_context init;
  vela::callbacks::interrupt none;
  vela::callbacks::interrupt& poll = interrupt ? *interrupt : none;
  vela::callbacks::writer init_writer;
  switch (a) {
    case algorithm::lbfgs:
      out.code = vela::services::optimize::lbfgs<model_base, false>(
          model, init, 1234u, 1u, 2.0, 5, 0.001, 1e-12, 1e4, 1e-8,
          tol_rel_grad, 1e-8, num_iterations, save_iterations, refresh, poll,
          out.logger, init_writer, out.writer);
      break;
    case algorithm::bfgs:
      out.code = vela::services::optimize::bfgs<model_base, false>(
          model, init, 1234u, 1u, 2.0, 0.001, 1e-12, 1e4, 1e-8, tol_rel_grad,
          1e-8, num_iterations, save_iterations, refresh, poll, out.logger,
          init_writer, out.writer);
      break;
    case algorithm::newton:
      out.code = vela::services::optimize::newton<model_base, false>(
          model, init, 1234u, 1u, 2.0, num_iterations, save_iterations, poll,
          out.logger, init_writer, out.writer);
      break;
  }
  return out;
}

/** Counts the progress rows: info lines that start with a right-aligned
    iteration number. */
std::vector<std::string> progress_rows(const recording_logger& logger) {
  std::vector<std::string> rows;
  for (const std::string& m : logger.at("info"))
    if (m.size() > 9 && m[0] == ' ' && m[7] >= '0' && m[7] <= '9'
        && m[8] == ' ')
      rows.push_back(m);
  return rows;
}

struct throwing_interrupt : vela::callbacks::interrupt {
  int polls_left;
  explicit throwing_interrupt(int n) : polls_left(n) {}
  void operator()() override {
    if (polls_left-- == 0)
      throw std::runtime_error("interrupted");
  }
};

}  // namespace

TEST(OptimizeProgress, FormatsTheTableFieldsInTheirWidths) {
  EXPECT_EQ(vela::services::optimize::internal::progress_header, header);
  // Each field is a blank, the value right-aligned in its width and a blank:
  // widths 7, 12, 12, 12, 10, 10, 7, precisions 6, 6, 6, 4, 4.
  EXPECT_EQ(vela::services::optimize::internal::progress_row(
                12, -3.5, 0.001234567, 1.5e-9, 1, 0.00123456, 37, ""),
            "      12          -3.5    0.00123457       1.5e-09           1"
            "    0.001235       37   ");
  EXPECT_EQ(vela::services::optimize::internal::progress_row(
                3, -123456.789, 1e5, 2, 0.5, 1e-3, 1234567,
                "LS failed, Hessian reset"),
            "       3       -123457        100000             2         0.5"
            "       0.001  1234567  LS failed, Hessian reset ");
  EXPECT_EQ(vela::services::optimize::internal::newton_iteration_line(
                3, -1.25, -2.5),
            "Iteration  3. Log joint probability =      -1.25. Improved by "
            "1.25.");
}

TEST(OptimizeServices, QuasiNewtonServicesReachTheModeAndReportIt) {
  for (algorithm a : {algorithm::lbfgs, algorithm::bfgs}) {
    run_output out = run(a, svc_test::pair3_model(), 2000, false, 1);
    EXPECT_EQ(out.code, 0);
    ASSERT_EQ(out.writer.lines.size(), 2u);
    EXPECT_EQ(out.writer.lines[0], "names:lp__,theta.1,theta.2,theta.3");
    ASSERT_EQ(out.writer.values.size(), 1u);
    expect_at_mode(out.writer.values[0]);

    const std::vector<std::string> info = out.logger.at("info");
    ASSERT_GE(info.size(), 4u);
    EXPECT_EQ(info[0].rfind("Initial log joint probability = ", 0), 0u);
    // refresh = 1: a header before and a row after every iteration.
    const std::vector<std::string> rows = progress_rows(out.logger);
    std::size_t headers = 0;
    for (const std::string& m : info)
      headers += m == header;
    EXPECT_GE(rows.size(), 2u);
    EXPECT_EQ(headers, rows.size());
    EXPECT_EQ(info[info.size() - 2], "Optimization terminated normally: ");
    EXPECT_EQ(info.back().rfind("  Convergence detected: ", 0), 0u)
        << info.back();
    EXPECT_TRUE(out.logger.at("error").empty());
  }
}

TEST(OptimizeServices, RefreshSetsWhichProgressLinesAppear) {
  // refresh = 0: no table, but the first and last messages.
  run_output quiet = run(algorithm::lbfgs, svc_test::pair3_model(), 2000,
                         false, 0);
  EXPECT_EQ(quiet.code, 0);
  EXPECT_TRUE(progress_rows(quiet.logger).empty());
  for (const std::string& m : quiet.logger.at("info"))
    EXPECT_NE(m, header);
  EXPECT_TRUE(quiet.logger.has("info", "Optimization terminated normally: "));

  // Rosenbrock's valley takes L-BFGS far more than 10 iterations, so the
  // limit ends the run; refresh = 3 puts a header before iterations 1, 3,
  // 6, 9 (completed count 0 or one less than a multiple of 3) and rows
  // after iterations 2, 5, 8 and the last.
  scripted_model valley(
      2, [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
            std::ostream*) {
        const double a = x[1] - x[0] * x[0], b = 1 - x[0];
        if (g) {
          (*g)[0] = 400 * a * x[0] + 2 * b;
          (*g)[1] = -200 * a;
        }
        return -(100 * a * a + b * b);
      });
  run_output every3 = run(algorithm::lbfgs, valley, 10, false, 3);
  EXPECT_EQ(every3.code, 0);
  EXPECT_TRUE(every3.logger.has(
      "info", "  Maximum number of iterations hit, may not be at an optima"));
  std::vector<int> rows;
  std::size_t headers = 0;
  for (const std::string& m : every3.logger.at("info")) {
    if (m == header)
      ++headers;
  }
  for (const std::string& r : progress_rows(every3.logger))
    rows.push_back(std::stoi(r.substr(0, 8)));
  EXPECT_EQ(rows, (std::vector<int>{2, 5, 8, 10}));
  EXPECT_EQ(headers, 4u);
}

TEST(OptimizeServices, SaveIterationsWritesTheStartAndEveryIterate) {
  for (algorithm a : {algorithm::lbfgs, algorithm::bfgs}) {
    run_output out = run(a, svc_test::pair3_model(), 2000, true, 1);
    EXPECT_EQ(out.code, 0);
    const std::size_t iterations = progress_rows(out.logger).size();
    ASSERT_GE(iterations, 2u);
    // Names, the start row, one row per iteration.
    EXPECT_EQ(out.writer.values.size(), 1 + iterations);
    expect_at_mode(out.writer.values.back());
  }
}

TEST(OptimizeServices, IterationLimitOfOneStopsAfterOneStep) {
  run_output out = run(algorithm::lbfgs, svc_test::pair3_model(), 1);
  EXPECT_EQ(out.code, 0);
  EXPECT_TRUE(out.logger.has(
      "info", "  Maximum number of iterations hit, may not be at an optima"));
  EXPECT_EQ(out.writer.values.size(), 1u);
}

TEST(OptimizeServices, FailuresEndWithTheirCodesAndMessages) {
  // A model that refuses every point: no initial values.
  scripted_model refusing(
      2, [](const std::vector<double>&, bool, bool, std::vector<double>*,
            std::ostream*) -> double { throw std::domain_error("refused"); });
  for (algorithm a : {algorithm::lbfgs, algorithm::bfgs, algorithm::newton}) {
    run_output out = run(a, refusing);
    EXPECT_EQ(out.code, 78);
    EXPECT_TRUE(out.logger.has("error", "Initialization failed."));
    EXPECT_TRUE(out.writer.lines.empty());
  }

  // A model that refuses every point but the start (radius 0 starts at
  // the origin): the first line search fails.
  scripted_model island(
      2, [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
            std::ostream*) -> double {
        if (x[0] != 0.0 || x[1] != 0.0)
          throw std::domain_error("refused");
        if (g) {
          (*g)[0] = 1.0;
          (*g)[1] = -1.0;
        }
        return 0.0;
      });
  for (bool bfgs : {false, true}) {
    recording_logger logger;
    recording_writer writer;
    vela::io::empty_var_context init;
    vela::callbacks::interrupt interrupt;
    vela::callbacks::writer init_writer;
    const int code
        = bfgs ? vela::services::optimize::bfgs<model_base, false>(
                     island, init, 1u, 1u, 0.0, 0.001, 1e-12, 1e4, 1e-8, 1e7,
                     1e-8, 2000, false, 100, interrupt, logger, init_writer,
                     writer)
               : vela::services::optimize::lbfgs<model_base, false>(
                     island, init, 1u, 1u, 0.0, 5, 0.001, 1e-12, 1e4, 1e-8,
                     1e7, 1e-8, 2000, false, 100, interrupt, logger,
                     init_writer, writer);
    EXPECT_EQ(code, 70);
    EXPECT_EQ(logger.at("error"),
              (std::vector<std::string>{
                  "Optimization terminated with error: ",
                  "  Line search failed to achieve a sufficient decrease, no "
                  "more progress can be made"}));
    // The adaptor's messages reach the logger after the iteration.
    bool refused = false;
    for (const std::string& m : logger.at("info"))
      refused |= m.find("refused\n") != std::string::npos;
    EXPECT_TRUE(refused);
    // The last accepted point is still written.
    ASSERT_EQ(writer.values.size(), 1u);
    EXPECT_EQ(writer.values[0], (std::vector<double>{0.0, 0.0, 0.0}));
  }

  // An exception while running: logged, 70.
  for (algorithm a : {algorithm::lbfgs, algorithm::bfgs}) {
    throwing_interrupt interrupt(1);
    run_output out = run(a, svc_test::pair3_model(), 2000, false, 100,
                         &interrupt, 0);
    EXPECT_EQ(out.code, 70);
    EXPECT_EQ(out.logger.at("error"), std::vector<std::string>{"interrupted"});
  }
}

TEST(OptimizeServices, AFailedRowWriteIsReportedOrLeavesTheService) {
  // write_array fails for every row (the random initial values, the first
  // call, are made through it too). The final row (no save_iterations):
  // logged, 70, for both services. The start row (save_iterations): bfgs
  // logs it and returns 70, lbfgs lets the exception leave.
  scripted_model model(2, svc_test::std_normal);
  int calls = 0;
  model.on_write_array = [&calls] {
    if (calls++ > 0)
      throw std::runtime_error("cannot write");
  };
  for (algorithm a : {algorithm::lbfgs, algorithm::bfgs}) {
    calls = 0;
    run_output out = run(a, model);
    EXPECT_EQ(out.code, 70);
    EXPECT_EQ(out.logger.at("error"),
              std::vector<std::string>{"cannot write"});
    EXPECT_TRUE(out.writer.values.empty());
  }
  calls = 0;
  run_output out = run(algorithm::bfgs, model, 2000, true);
  EXPECT_EQ(out.code, 70);
  EXPECT_EQ(out.logger.at("error"), std::vector<std::string>{"cannot write"});
  calls = 0;
  EXPECT_THROW(run(algorithm::lbfgs, model, 2000, true), std::runtime_error);
}

TEST(NewtonService, ReachesTheModeAndStopsWhenTheImprovementVanishes) {
  run_output out = run(algorithm::newton, svc_test::pair3_model(), 2000,
                       true);
  EXPECT_EQ(out.code, 0);
  ASSERT_FALSE(out.writer.values.empty());
  expect_at_mode(out.writer.values.back());
  std::vector<std::string> iteration_lines;
  for (const std::string& m : out.logger.at("info"))
    if (m.rfind("Iteration ", 0) == 0)
      iteration_lines.push_back(m);
  // The log density is quadratic: the first full step lands on the mode
  // and the second improves by (almost) nothing.
  ASSERT_EQ(iteration_lines.size(), 2u);
  EXPECT_EQ(iteration_lines[0].rfind("Iteration  1. Log joint probability = ",
                                     0),
            0u);
  // With save_iterations: the point before each step, then the final one.
  EXPECT_EQ(out.writer.values.size(), 3u);

  run_output none = run(algorithm::newton, svc_test::pair3_model(), 0);
  EXPECT_EQ(none.code, 0);
  ASSERT_EQ(none.writer.values.size(), 1u);
  const std::vector<double>& start = none.writer.values[0];
  EXPECT_DOUBLE_EQ(start[0], svc_test::pair3().lp_propto(std::vector<double>(
                                 start.begin() + 1, start.end())));
}

TEST(NewtonStep, RejectsATrialPointWhoseLogDensityIsNaN) {
  // log p(x) = -(x - 2)^2 / 2 for x <= 1.5 and NaN beyond: from 0 the full
  // Newton step lands on 2, where the density is NaN; the step must halve
  // to x = 1 (log p = -1/2) instead of moving to the NaN point.
  scripted_model fenced(
      1, [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
            std::ostream*) {
        if (g)
          (*g)[0] = -(x[0] - 2);
        if (x[0] > 1.5)
          return std::numeric_limits<double>::quiet_NaN();
        return -0.5 * (x[0] - 2) * (x[0] - 2);
      });
  std::vector<double> x{0.0};
  std::vector<int> params_i;
  const double lp
      = vela::optimization::newton_step<false>(fenced, x, params_i);
  EXPECT_NEAR(x[0], 1.0, 1e-9);
  EXPECT_NEAR(lp, -0.5, 1e-9);

  // A trial whose log density equals the current one is accepted: here
  // log p is -(x - 1)^2 except on (0.5, 1.5), where it is -1, its value at
  // 0, so the full step from 0 to 1 neither gains nor loses.
  scripted_model plateau(
      1, [](const std::vector<double>& x, bool, bool, std::vector<double>* g,
            std::ostream*) {
        if (g)
          (*g)[0] = -2 * (x[0] - 1);
        if (x[0] > 0.5 && x[0] < 1.5)
          return -1.0;
        return -(x[0] - 1) * (x[0] - 1);
      });
  std::vector<double> y{0.0};
  EXPECT_EQ(vela::optimization::newton_step<false>(plateau, y, params_i),
            -1.0);
  EXPECT_NEAR(y[0], 1.0, 1e-9);

  // The service, from a random start, climbs to the edge of the fence and
  // never onto the NaN side.
  run_output out = run(algorithm::newton, fenced, 50);
  EXPECT_EQ(out.code, 0);
  ASSERT_EQ(out.writer.values.size(), 1u);
  EXPECT_TRUE(std::isfinite(out.writer.values[0][0]));
  EXPECT_LE(out.writer.values[0][1], 1.5);
}

TEST(NewtonStep, AscendsAlongTheAbsoluteEigenvaluesAtASaddle) {
  // log p = -x0^2 / 2 + x1^2 / 2 + x1 at (1, 0): gradient (-1, 1), Hessian
  // diag(-1, 1) with a positive eigenvalue. With both eigenvalues made
  // negative, M = -I and d = M^-1 g = (1, -1); the step x - d = (0, 1)
  // climbs in both coordinates, where plain Newton would descend in x1.
  Eigen::MatrixXd H(2, 2);
  H << -1, 0, 0, 1;
  Eigen::VectorXd g(2);
  g << -1, 1;
  vela::optimization::make_negative_definite_and_solve(H, g);
  EXPECT_NEAR(g[0], 1, 1e-12);
  EXPECT_NEAR(g[1], -1, 1e-12);

  // A rotated H with eigenvalues 2 and -3: d = -V diag(1/2, 1/3) V^T g.
  const double c = std::cos(0.3), s = std::sin(0.3);
  Eigen::MatrixXd V(2, 2);
  V << c, -s, s, c;
  Eigen::MatrixXd R = V * Eigen::Vector2d(2, -3).asDiagonal() * V.transpose();
  Eigen::VectorXd h(2);
  h << 0.7, -0.2;
  const Eigen::VectorXd expected
      = -V * Eigen::Vector2d(0.5, 1.0 / 3).asDiagonal() * V.transpose() * h;
  vela::optimization::make_negative_definite_and_solve(R, h);
  EXPECT_NEAR(h[0], expected[0], 1e-12);
  EXPECT_NEAR(h[1], expected[1], 1e-12);
}
