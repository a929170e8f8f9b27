/*
 * Checks the headers, rows and messages that mcmc_writer produces from a draw, a counting sampler
 * and a scripted model. A sample row is laid out as the draw's two values, then the sampler's
 * columns, then the model's, and the header uses the same order. Tests that write sample rows
 * write the names first, as a run does. Model failures are scripted through on_write_array to tell
 * a rejected value from a real error.
 */
#include "../model/data/svc_test_models.hpp"
#include "fake_samplers.hpp"

#include "vela/services/util/mcmc_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sample_test::counting_sampler;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vela::services::util::mcmc_writer;

double zero_lp(const std::vector<double>&, bool, bool, std::vector<double>*,
               std::ostream*) {
  return 0.0;
}

struct writer_fixture : ::testing::Test {
  recording_writer sample_out, diag_out;
  recording_logger logger;
  mcmc_writer writer{sample_out, diag_out, logger};
  counting_sampler sampler;
  boost::random::mixmax rng;
  // Position, log density and acceptance statistic all differ, so swapped columns would be
  // noticed.
  vela::mcmc::sample draw{Eigen::Vector2d(0.5, -1.5), -3.25, 0.75};
};

TEST_F(writer_fixture, HeaderAndRowHoldDrawSamplerAndModelColumns) {
  scripted_model model(2, zero_lp);
  // Parameters are written on the constrained scale: 0.5 and -1.5 appear as exp(0.5) and
  // exp(-1.5).
  model.constrain = [](double u) { return std::exp(u); };
  model.gq_names = {"g"};
  // Works on the unconstrained values: 0.5 + (-1.5) = -1. From the constrained ones the sum would
  // be about 1.87.
  model.generate = [](boost::random::mixmax&, const std::vector<double>& x,
                      std::vector<double>& out) { out[0] = x[0] + x[1]; };
  // Set by hand so that the calls__ column has a recognisable value.
  sampler.calls = 7;
  writer.write_sample_names(draw, sampler, model);
  writer.write_sample_params(rng, draw, sampler, model);
  writer.write_diagnostic_names(draw, sampler, model);
  writer.write_diagnostic_values(draw, sampler);

  ASSERT_EQ(sample_out.lines.size(), 2u);
  EXPECT_EQ(sample_out.lines[0], "names:lp__,accept_stat__,calls__,x.1,x.2,g");
  const std::vector<double> row = sample_out.values.at(0);
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[0], -3.25);
  EXPECT_EQ(row[1], 0.75);
  EXPECT_EQ(row[2], 7);
  EXPECT_DOUBLE_EQ(row[3], std::exp(0.5));
  EXPECT_DOUBLE_EQ(row[4], std::exp(-1.5));
  EXPECT_DOUBLE_EQ(row[5], -1.0);

  EXPECT_EQ(diag_out.lines[0], "names:lp__,accept_stat__,calls__,d_x.1,d_x.2");
  EXPECT_EQ(diag_out.values.at(0), (std::vector<double>{-3.25, 0.75, 7, 7}));
  EXPECT_TRUE(logger.entries.empty());
}

// A writer that drops every line is not even handed the diagnostic rows; a
// writer that may keep them gets every row.
TEST(McmcWriterDiagnostics, GatheredUnlessTheWriterDiscardsThem) {
  // Counts the requests for diagnostics and forwards them, so the values themselves stay those of
  // the base sampler.
  struct diagnostics_counter : counting_sampler {
    int gathered = 0;
    void get_sampler_diagnostics(std::vector<double>& values) override {
      ++gathered;
      counting_sampler::get_sampler_diagnostics(values);
    }
  };
  // Adds nothing to the base class, but its type is different. That alone makes mcmc_writer gather
  // the values, since a derived class might keep them.
  struct derived_writer : vela::callbacks::writer {};
  recording_writer sample_out;
  recording_logger logger;
  vela::mcmc::sample draw{Eigen::Vector2d(0.5, -1.5), -3.25, 0.75};

  vela::callbacks::writer plain;
  diagnostics_counter discarded;
  mcmc_writer(sample_out, plain, logger)
      .write_diagnostic_values(draw, discarded);
  EXPECT_EQ(discarded.gathered, 0);

  derived_writer derived;
  diagnostics_counter kept;
  mcmc_writer(sample_out, derived, logger).write_diagnostic_values(draw, kept);
  EXPECT_EQ(kept.gathered, 1);
  EXPECT_TRUE(sample_out.lines.empty());
}

TEST_F(writer_fixture, RejectedValueIsLoggedAndRowPaddedWithNaN) {
  scripted_model model(2, zero_lp);
  // A std::domain_error counts as a rejected value: the row is kept with its 3 leading values and
  // 2 NaN for the parameters, so it still matches the header's 5 columns.
  model.on_write_array = [] { throw std::domain_error("bad value"); };
  writer.write_sample_names(draw, sampler, model);
  writer.write_sample_params(rng, draw, sampler, model);

  ASSERT_EQ(sample_out.values.size(), 1u);
  const std::vector<double> row = sample_out.values[0];
  ASSERT_EQ(row.size(), 5u);
  EXPECT_TRUE(std::isnan(row[3]));
  EXPECT_TRUE(std::isnan(row[4]));
  EXPECT_TRUE(logger.has("info", "bad value"));
}

TEST_F(writer_fixture, OtherFailureIsLoggedRethrownAndLeavesNoRow) {
  scripted_model model(2, zero_lp);
  // Another exception type is not treated as a rejection. It is logged and passed on, and no
  // half-filled row is left behind.
  model.on_write_array = [] { throw std::runtime_error("broken"); };
  writer.write_sample_names(draw, sampler, model);
  EXPECT_THROW(writer.write_sample_params(rng, draw, sampler, model),
               std::runtime_error);
  EXPECT_TRUE(sample_out.values.empty());
  EXPECT_TRUE(logger.has("info", "broken"));
}

TEST_F(writer_fixture, ModelWithoutParametersGivesDrawAndSamplerColumnsOnly) {
  scripted_model model(0, zero_lp);
  // A position of length 0 leaves the two draw values and the sampler's one, so header and row
  // both have three columns.
  vela::mcmc::sample empty(Eigen::VectorXd(0), 1.0, 0.5);
  writer.write_sample_names(empty, sampler, model);
  writer.write_sample_params(rng, empty, sampler, model);
  EXPECT_EQ(sample_out.lines[0], "names:lp__,accept_stat__,calls__");
  EXPECT_EQ(sample_out.values.at(0).size(), 3u);
}

TEST_F(writer_fixture, TimingBlockAlignsItsNumbersAndIgnoresPrecision) {
  // The total is the sum of the two arguments, 0.125 + 12.5 = 12.625. The later lines are indented
  // by 15 characters, the length of " Elapsed Time: " with its leading space.
  writer.write_timing(0.125, 12.5, sample_out);
  writer.log_timing(0.125, 12.5);
  const std::vector<std::string> expected{
      "blank",
      "message: Elapsed Time: 0.125 seconds (Warm-up)",
      "message:               12.5 seconds (Sampling)",
      "message:               12.625 seconds (Total)",
      "blank"};
  EXPECT_EQ(sample_out.lines, expected);
  // The logger gets the same five lines, with empty strings for the blank ones.
  ASSERT_EQ(logger.entries.size(), 5u);
  EXPECT_EQ(logger.entries[0].second, "");
  EXPECT_EQ(logger.entries[3].second, "               12.625 seconds (Total)");
  EXPECT_EQ(logger.entries[4].second, "");
}

TEST_F(writer_fixture, AdaptFinishIsOneMessageOnTheDrawFile) {
  writer.write_adapt_finish(sampler);
  EXPECT_EQ(sample_out.lines,
            std::vector<std::string>{"message:Adaptation terminated"});
  // The diagnostic output gets no such message.
  EXPECT_TRUE(diag_out.lines.empty());
}

}  // namespace
