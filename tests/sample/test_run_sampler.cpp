/*
 * Drives the plain and the adaptive run loop with counting samplers in place of real ones, so that
 * rows and messages can be predicted exactly. A run takes a starting point through warm-up and
 * sampling, while recording writers and a logger keep what comes out for comparison afterwards.
 * The order of the records is checked as well as their content: header, warm-up rows, adaptation
 * state, draws, timing. Throwing interrupts and a failing step-size search cover runs that end
 * early. A last test checks how clock differences become seconds.
 */
#include "../model/data/svc_test_models.hpp"
#include "fake_samplers.hpp"

#include "vela/services/util/run_adaptive_sampler.hpp"
#include "vela/services/util/run_sampler.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sample_test::adaptive_counting_sampler;
using sample_test::counting_sampler;
using sample_test::recording_structured_writer;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vela::services::util::run_adaptive_sampler;
using vela::services::util::run_sampler;

// Leaves the gradient vector untouched, so it suits only samplers whose steps do not depend on the
// density.
double zero_lp(const std::vector<double>&, bool, bool, std::vector<double>*,
               std::ostream*) {
  return 0.0;
}

/** Throws on its n-th poll. */
struct stopping_interrupt : vela::callbacks::interrupt {
  int polls = 0, stop_at;
  explicit stopping_interrupt(int n) : stop_at(n) {}
  void operator()() override {
    // The count rises before the comparison, so stop_at = 1 throws on the first poll and 0 does
    // not stop a run.
    if (++polls == stop_at)
      throw std::runtime_error("interrupted");
  }
};

// GoogleTest builds a new fixture for each test, so the writers and the logger start empty and the
// tests can use absolute counts and positions.
struct driver_fixture : ::testing::Test {
  scripted_model model{1, zero_lp};
  recording_writer sample_out, diag_out;
  recording_logger logger;
  boost::random::mixmax rng;
  vela::callbacks::interrupt interrupt;
  std::vector<double> q0{10.0};
};

// The sequence of records a chain's draw file receives, with the timing
// block's numbers blanked: they are clock readings.
std::vector<std::string> shape(const recording_writer& w) {
  std::vector<std::string> out;
  for (const std::string& line : w.lines)
    out.push_back(line.find("seconds") != std::string::npos ? "timing" : line);
  return out;
}

TEST_F(driver_fixture, RunSamplerWritesHeaderWarmupStateDrawsAndTiming) {
  counting_sampler sampler;
  run_sampler(sampler, model, q0, 2, 3, 1, 0, true, rng, interrupt, logger,
              sample_out, diag_out);
  // With save_warmup on and no thinning, the two warm-up rows stand before the adaptation lines
  // and the three draws after them.
  const std::vector<std::string> expected{
      "names:lp__,accept_stat__,calls__,x.1",
      "values", "values",
      "message:Adaptation terminated", "message:state",
      "values", "values", "values",
      "blank", "timing", "timing", "timing", "blank"};
  EXPECT_EQ(shape(sample_out), expected);
  // The diagnostic file gets no adaptation lines, so its 2 + 3 rows follow one another directly.
  const std::vector<std::string> diag_expected{
      "names:lp__,accept_stat__,calls__,d_x.1",
      "values", "values", "values", "values", "values",
      "blank", "timing", "timing", "timing", "blank"};
  EXPECT_EQ(shape(diag_out), diag_expected);
  // The draw carries over from warm-up: the last of five steps from 10.
  EXPECT_EQ(sample_out.values.back().back(), 15.0);
  EXPECT_EQ(logger.at("info").size(), 5u);  // only the console timing
}

TEST_F(driver_fixture, ZeroWarmupStillWritesTheStateAndAZeroWarmupTime) {
  counting_sampler sampler;
  run_sampler(sampler, model, q0, 0, 1, 1, 0, false, rng, interrupt, logger,
              sample_out, diag_out);
  // Stops the test here if the file is too short, since the next lines index into it.
  ASSERT_GE(sample_out.lines.size(), 5u);
  EXPECT_EQ(sample_out.lines[1], "message:Adaptation terminated");
  EXPECT_EQ(sample_out.lines[2], "message:state");
  bool found = false;
  for (const std::string& line : sample_out.lines)
    found |= line == "message: Elapsed Time: 0 seconds (Warm-up)";
  EXPECT_TRUE(found);
}

TEST_F(driver_fixture, SaveWarmupWithThinningCountsEachPhaseAfresh) {
  counting_sampler sampler;
  // Thinning by 2 keeps offsets 0, 2, 4 of a phase. Sampling restarts at offset 0 and keeps
  // transitions 6 and 8; an offset running on from warm-up would keep transition 7 alone.
  run_sampler(sampler, model, q0, 5, 3, 2, 0, true, rng, interrupt, logger,
              sample_out, diag_out);
  std::vector<double> kept;
  for (const auto& row : sample_out.values)
    kept.push_back(row[2]);
  // Warm-up transitions 1, 3, 5; sampling transitions 6 and 8.
  EXPECT_EQ(kept, (std::vector<double>{1, 3, 5, 6, 8}));
}

// num_warmup + num_samples exceeds INT_MAX: the run-wide count must be the
// true sum. The interrupt stops the run after the first progress line.
TEST_F(driver_fixture, TotalIterationCountDoesNotOverflow) {
  counting_sampler sampler;
  stopping_interrupt stop(2);
  EXPECT_THROW(run_sampler(sampler, model, q0, INT_MAX, INT_MAX, 1, 100,
                           false, rng, stop, logger, sample_out, diag_out),
               std::runtime_error);
  // 2 * 2147483647 = 4294967294 does not fit a 32-bit int. The iteration is padded to the total's
  // ten digits.
  EXPECT_EQ(logger.at("info").at(0),
            "Iteration:          1 / 4294967294 [  0%]  (Warmup)");
}

TEST_F(driver_fixture, FailureMidRunKeepsRowsAndWritesNoTiming) {
  counting_sampler sampler;
  stopping_interrupt stop(3);
  EXPECT_THROW(run_sampler(sampler, model, q0, 0, 10, 1, 0, false, rng, stop,
                           logger, sample_out, diag_out),
               std::runtime_error);
  // The third poll throws before the third draw is written, which leaves the rows of the first two
  // transitions.
  EXPECT_EQ(sample_out.values.size(), 2u);
  for (const std::string& line : sample_out.lines)
    EXPECT_EQ(line.find("Elapsed"), std::string::npos);
}

TEST_F(driver_fixture, AdaptiveRunStartsFromTheInitsAndRecordsTheState) {
  adaptive_counting_sampler sampler;
  recording_structured_writer metric_out;
  EXPECT_TRUE(run_adaptive_sampler(sampler, model, q0, 2, 2, 1, 0, false,
                                   rng, interrupt, logger, sample_out,
                                   diag_out, metric_out));
  EXPECT_EQ(sampler.z().q(0), 10.0);
  // Adaptation must be on before the step-size search and off before the state is recorded, so
  // that the saved step size is the one sampling uses.
  EXPECT_EQ(sampler.calls_log,
            (std::vector<std::string>{"engage", "init_stepsize", "disengage",
                                      "state_struct"}));
  EXPECT_FALSE(sampler.adapting);
  EXPECT_EQ(metric_out.calls,
            (std::vector<std::string>{"begin", "stepsize=0.500000", "end"}));
  EXPECT_EQ(sample_out.values.size(), 2u);
}

// A failed first step-size search leaves the chain without output; the
// driver reports that to its caller instead of returning as if it ran.
TEST_F(driver_fixture, FailedStepSizeSearchWritesNothingAndReportsIt) {
  adaptive_counting_sampler sampler;
  sampler.fail_init_stepsize = true;
  recording_structured_writer metric_out;
  EXPECT_FALSE(run_adaptive_sampler(sampler, model, q0, 2, 2, 1, 0, false,
                                    rng, interrupt, logger, sample_out,
                                    diag_out, metric_out));
  EXPECT_EQ(logger.at("error"),
            (std::vector<std::string>{
                "Exception initializing step size.",
                "Posterior is improper. Please check your model."}));
  // Not even a column header may appear, so the search has to come before the first write as well
  // as before the first transition.
  EXPECT_TRUE(sample_out.lines.empty());
  EXPECT_TRUE(diag_out.lines.empty());
  EXPECT_TRUE(metric_out.calls.empty());
  EXPECT_EQ(sampler.calls, 0);
}

}  // namespace

namespace {

// Times are cut to whole milliseconds before they become seconds.
TEST(ElapsedSeconds, CutsToWholeMilliseconds) {
  using std::chrono::nanoseconds;
  const auto t0 = std::chrono::steady_clock::time_point();
  // 1999999 ns tells cutting from rounding: it holds one whole millisecond and gives 0.001, where
  // rounding would give 0.002.
  const struct {
    long long ns;
    double seconds;
  } cases[] = {{400000, 0.0}, {1999999, 0.001}, {2000000, 0.002},
               {12345678901, 12.345}};
  for (const auto& c : cases)
    EXPECT_EQ(vela::services::util::internal::elapsed_seconds(
                  t0, t0 + nanoseconds(c.ns)),
              c.seconds)
        << c.ns;
}

}  // namespace
