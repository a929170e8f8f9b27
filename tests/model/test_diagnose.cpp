/*
 * Tests the gradient check, called directly and through the diagnose service: the table it writes,
 * its count of failing coordinates, and its behaviour when no starting point is found. Scripted
 * models supply a density and a reported gradient that can be worked out by hand, so a wrong
 * gradient can be planted on purpose. The expected table is rebuilt from strings and compared with
 * what the recording writer and the recording logger received, as both get the same text. The pair
 * model test instead repeats the search for the starting point and compares the table's numbers
 * with the closed form.
 */
#include "data/svc_test_models.hpp"

#include "vela/io/empty_var_context.hpp"
#include "vela/model/test_gradients.hpp"
#include "vela/services/diagnose/diagnose.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;

const std::string header
    = " param idx           value           model     finite diff"
      "           error";

// Right-aligns s. The sizes are unsigned, so the comparison comes before the subtraction: without
// it a string longer than width would wrap round to a huge fill count. Such a string is returned
// whole, not cut.
std::string pad(const std::string& s, std::size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// One table line of 10 + 4 * 16 = 74 columns, the width of the header. The cells are given as
// text, so the expected number format is part of the test.
std::string row(const std::string& k, const std::string& x,
                const std::string& g, const std::string& f,
                const std::string& d) {
  return pad(k, 10) + pad(x, 16) + pad(g, 16) + pad(f, 16) + pad(d, 16);
}

/** lp = a . x (+ 100 without propto); the differentiable forms report the
    gradient given, right or wrong. With dyadic a, x and step 0.5 the
    central differences are exact. */
scripted_model linear_model(std::vector<double> a,
                            std::vector<double> reported_gradient) {
  const std::size_t n = a.size();
  // The lambda holds its own copies of both vectors, because the returned model outlives this
  // function's parameters.
  return scripted_model(
      n, [a, reported_gradient](const std::vector<double>& x, bool propto,
                                bool, std::vector<double>* g,
                                std::ostream*) {
        // The constant shows which density was used: a caller that wrongly dropped propto would
        // report a value 100 too high.
        double lp = propto ? 0.0 : 100.0;
        for (std::size_t k = 0; k < x.size(); ++k)
          lp += a[k] * x[k];
        // g is null when only the value is wanted.
        if (g)
          *g = reported_gradient;
        return lp;
      });
}

}  // namespace

TEST(TestGradients, WritesTableAndCountsCoordinatesOutsideTolerance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_EQ(header.size(), 74u);
  // Coordinate 0 is right, 1 is off by 0.25, 2 reports NaN: a NaN
  // difference must fail whatever the tolerance.
  scripted_model model = linear_model({2.0, -1.5, 0.25}, {2.0, -1.25, nan});
  struct tolerance_case {
    double error;
    int failing;
  };
  // The comparison with the tolerance is strict. Coordinate 1 is off by exactly 0.25, so it fails
  // at 0.1 but passes at 0.25, and coordinate 0 with difference 0 passes even at tolerance 0.
  const tolerance_case cases[] = {{0.0, 2}, {0.1, 2}, {0.25, 1}, {1e9, 1}};
  for (const tolerance_case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<double> x = {0.5, -1.0, 0.25};
    std::vector<int> params_i;
    vela::callbacks::interrupt interrupt;
    recording_logger logger;
    recording_writer writer;
    EXPECT_EQ((vela::model::test_gradients<true, true>(
                  model, x, params_i, 0.5, c.error, interrupt, logger,
                  writer)),
              c.failing);

    // The log density is the propto one: 1 + 1.5 + 0.0625.
    const std::vector<std::string> rows
        = {row("0", "0.5", "2", "2", "0"),
           row("1", "-1", "-1.25", "-1.5", "0.25"),
           row("2", "0.25", "nan", "0.25", "nan")};
    // The last column is model minus finite difference, for coordinate 1 -1.25 - (-1.5) = 0.25.
    std::vector<std::string> expected_lines
        = {"blank", "message: Log probability=2.5625", "blank",
           "message:" + header};
    for (const auto& r : rows)
      expected_lines.push_back("message:" + r);
    EXPECT_EQ(writer.lines, expected_lines);

    // The logger gets the same lines without the writer's prefix, and an empty info entry where
    // the writer records a blank.
    std::vector<std::pair<std::string, std::string>> expected_log
        = {{"info", ""},
           {"info", " Log probability=2.5625"},
           {"info", ""},
           {"info", header}};
    for (const auto& r : rows)
      expected_log.emplace_back("info", r);
    EXPECT_EQ(logger.entries, expected_log);
  }
}

TEST(TestGradients, ModelWithoutParametersWritesHeaderOnly) {
  scripted_model model = linear_model({}, {});
  std::vector<double> x;
  std::vector<int> params_i;
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer writer;
  EXPECT_EQ((vela::model::test_gradients<true, true>(
                model, x, params_i, 1e-6, 1e-6, interrupt, logger, writer)),
            0);
  // The sum over no coordinates is 0, and the propto form adds no constant.
  EXPECT_EQ(writer.lines,
            (std::vector<std::string>{"blank", "message: Log probability=0",
                                      "blank", "message:" + header}));
}

TEST(TestGradients, ModelTextIsPassedAfterGradientAndAgainAfterDifferences) {
  // "g" from the gradient evaluation, "f" from each of the two finite
  // difference evaluations; the stream is not emptied in between.
  scripted_model model(1, [](const std::vector<double>& x, bool, bool,
                             std::vector<double>* g, std::ostream* msgs) {
    *msgs << (g ? "g" : "f");
    if (g)
      (*g)[0] = 1.0;
    return x[0];
  });
  std::vector<double> x = {0.0};
  std::vector<int> params_i;
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer writer;
  vela::model::test_gradients<true, true>(model, x, params_i, 0.5, 1e-6,
                                          interrupt, logger, writer);
  ASSERT_GE(writer.lines.size(), 2u);
  EXPECT_EQ(writer.lines[0], "message:g");
  // One parameter costs two difference evaluations, hence two f. Emptying the stream after the
  // first message would give "ff" here.
  EXPECT_EQ(writer.lines[1], "message:gff");
  ASSERT_GE(logger.entries.size(), 2u);
  EXPECT_EQ(logger.entries[0].second, "g");
  EXPECT_EQ(logger.entries[1].second, "gff");
}

TEST(Diagnose, PairModelPassesAtTheInitialPointOfItsChain) {
  const svc_test::pair_data& data = svc_test::pair3();
  vela::model::model_base& model = svc_test::pair3_model();
  vela::io::empty_var_context init;
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer init_writer;
  recording_writer writer;
  EXPECT_EQ(vela::services::diagnose::diagnose(model, init, 20u, 4u, 2.0,
                                               1e-6, 1e-6, interrupt, logger,
                                               init_writer, writer),
            0);

  // The point is the one the search finds on chain 4's generator.
  recording_logger quiet;
  recording_writer discard;
  // Seed and chain number must be those passed to diagnose above. The points are compared exactly,
  // so one additional draw on either side would break the match.
  auto rng = vela::services::util::make_chain_rng(20u, 4u);
  const std::vector<double> x = vela::services::util::initialize<true>(
      model, init, rng, 2.0, false, quiet, discard);
  ASSERT_EQ(init_writer.values.size(), 1u);
  EXPECT_EQ(init_writer.values[0], x);

  ASSERT_FALSE(logger.entries.empty());
  EXPECT_EQ(logger.entries[0].second, "TEST GRADIENT MODE");
  // Four lines come before the rows: blank, log probability, blank and header. Then there is one
  // row per parameter.
  ASSERT_EQ(writer.lines.size(), 4u + 3u);
  const std::vector<double> g = data.grad(x);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Drops the eight characters of "message:" so that the columns can be read as numbers.
    std::istringstream in(writer.lines[4 + k].substr(8));
    // Starts at a value that is no row's index, so that an empty row cannot pass for row 0.
    std::size_t index = 99;
    double value = 0, model_grad = 0, fd_grad = 0, difference = 0;
    in >> index >> value >> model_grad >> fd_grad >> difference;
    EXPECT_EQ(index, k);
    // The numbers were read back from printed text, so they are compared with a relative allowance
    // for lost digits. The finite difference gets a further 1e-6 for its own error.
    EXPECT_NEAR(value, x[k], 1e-5 * std::fabs(x[k]));
    EXPECT_NEAR(model_grad, g[k], 1e-5 * std::fabs(g[k]));
    EXPECT_NEAR(fd_grad, g[k], 1e-5 * std::fabs(g[k]) + 1e-6);
    EXPECT_LE(std::fabs(difference), 1e-6);
  }
}

TEST(Diagnose, ReturnsTheNumberOfFailingCoordinates) {
  // The true slopes are all 1, so the differences are 0, 2 and 4 and two coordinates fail. The
  // density is linear, so this holds wherever the search starts.
  scripted_model model = linear_model({1.0, 1.0, 1.0}, {1.0, 3.0, 5.0});
  vela::io::empty_var_context init;
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer init_writer, writer;
  EXPECT_EQ(vela::services::diagnose::diagnose(model, init, 1u, 1u, 0.0,
                                               1e-6, 1e-6, interrupt, logger,
                                               init_writer, writer),
            2);
}

TEST(Diagnose, FailedInitializationLeavesAndWritesNoTable) {
  // The body only throws, so the return type has to be spelled out; it would otherwise be deduced
  // as void.
  scripted_model model(2, [](const std::vector<double>&, bool, bool,
                             std::vector<double>*, std::ostream*) -> double {
    throw std::domain_error("never");
  });
  vela::io::empty_var_context init;
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer init_writer, writer;
  try {
    vela::services::diagnose::diagnose(model, init, 1u, 1u, 2.0, 1e-6, 1e-6,
                                       interrupt, logger, init_writer,
                                       writer);
    FAIL() << "expected the search to fail";
  } catch (const std::domain_error& e) {
    // The search ends with its own message, not the model's "never".
    EXPECT_EQ(std::string(e.what()), "Initialization failed.");
  }
  EXPECT_TRUE(writer.lines.empty());
  // The heading must not be logged before a starting point has been found.
  EXPECT_FALSE(logger.has("info", "TEST GRADIENT MODE"));
}
