/*
 * Runs generate_transitions with a sampler whose call count shows up in the draw and in its output
 * column, and checks progress lines, thinning, saving and interrupt polling. The fixture's run()
 * hands the loop one shared sampler, draw, writer and logger, so consecutive calls in a test act
 * as consecutive phases of one chain. Recorded lines and rows pile up across those calls unless a
 * test clears them.
 */
#include "../model/data/svc_test_models.hpp"
#include "fake_samplers.hpp"

#include "vela/services/util/generate_transitions.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using sample_test::counting_sampler;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vela::services::util::generate_transitions;
using vela::services::util::mcmc_writer;

double zero_lp(const std::vector<double>&, bool, bool, std::vector<double>*,
               std::ostream*) {
  return 0.0;
}

struct counting_interrupt : vela::callbacks::interrupt {
  int calls = 0;
  void operator()() override { ++calls; }
};

struct loop_fixture : ::testing::Test {
  scripted_model model{1, zero_lp};
  recording_writer sample_out, diag_out;
  recording_logger logger;
  mcmc_writer writer{sample_out, diag_out, logger};
  counting_sampler sampler;
  boost::random::mixmax rng;
  counting_interrupt interrupt;
  // Updated in place by the loop, so the state left by one run() is the starting point of the
  // next.
  vela::mcmc::sample draw{Eigen::VectorXd::Zero(1), 0, 0};

  // n is the length of this phase, while start and finish are positions in the whole run: n = 10,
  // start = 10, finish = 20 logs iterations 11 to 20 of 20.
  void run(int n, std::int64_t start, std::int64_t finish, int thin,
           int refresh, bool save, bool warmup, std::size_t chain_id = 1,
           std::size_t num_chains = 1) {
    generate_transitions(sampler, n, start, finish, thin, refresh, save,
                         warmup, writer, draw, model, rng, interrupt, logger,
                         chain_id, num_chains);
  }
};

// Each phase logs its first iteration and then every 100th, 1 + 10 = 11 lines, so the second phase
// begins at index 11. Percentages are truncated: 1001 of 2000 prints as 50.
TEST_F(loop_fixture, ProgressLinesOfATwoPhaseRun) {
  run(1000, 0, 2000, 1, 100, false, true);
  run(1000, 1000, 2000, 1, 100, false, false);
  const std::vector<std::string> lines = logger.at("info");
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "Iteration:    1 / 2000 [  0%]  (Warmup)");
  EXPECT_EQ(lines[1], "Iteration:  100 / 2000 [  5%]  (Warmup)");
  EXPECT_EQ(lines[10], "Iteration: 1000 / 2000 [ 50%]  (Warmup)");
  EXPECT_EQ(lines[11], "Iteration: 1001 / 2000 [ 50%]  (Sampling)");
  EXPECT_EQ(lines[21], "Iteration: 2000 / 2000 [100%]  (Sampling)");
  EXPECT_EQ(interrupt.calls, 2000);
  EXPECT_EQ(sampler.calls, 2000);
  EXPECT_EQ(draw.cont_params()(0), 2000);
}

// The width is ceil(log10(finish)): 3 for 1000 but 4 for 1001. For finish = 1 it is 0, which means
// no padding.
TEST_F(loop_fixture, FieldWidthFollowsTheRunLength) {
  struct { std::int64_t finish; std::string first; } cases[] = {
      {1000, "Iteration:   1 / 1000 [  0%]  (Sampling)"},
      {1001, "Iteration:    1 / 1001 [  0%]  (Sampling)"},
      // ceil(log10(10)) = 1: the width is the logarithm's, not the digits'.
      {10, "Iteration: 1 / 10 [ 10%]  (Sampling)"},
      {1, "Iteration: 1 / 1 [100%]  (Sampling)"},
  };
  for (const auto& c : cases) {
    logger.entries.clear();
    run(1, 0, c.finish, 1, 1, false, false);
    ASSERT_FALSE(logger.entries.empty());
    EXPECT_EQ(logger.entries[0].second, c.first) << c.finish;
  }
}

// With a refresh longer than the phase, the first iteration of the call and the last of the run
// are still logged.
TEST_F(loop_fixture, RefreshZeroIsSilentAndLargeRefreshLogsFirstAndLast) {
  run(10, 0, 20, 1, 0, false, true);
  EXPECT_TRUE(logger.entries.empty());
  run(10, 10, 20, 1, 1000, false, false);
  const std::vector<std::string> lines = logger.at("info");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Iteration: 11 / 20 [ 55%]  (Sampling)");
  EXPECT_EQ(lines[1], "Iteration: 20 / 20 [100%]  (Sampling)");
}

// The prefix depends on the number of chains, not on the id: chain 7 of 1 gets none.
TEST_F(loop_fixture, SeveralChainsPrefixTheirLines) {
  run(1, 0, 10, 1, 1, false, true, 2, 4);
  run(1, 0, 10, 1, 1, false, true, 7, 1);
  const std::vector<std::string> lines = logger.at("info");
  EXPECT_EQ(lines.at(0), "Chain [2] Iteration: 1 / 10 [ 10%]  (Warmup)");
  EXPECT_EQ(lines.at(1), "Iteration: 1 / 10 [ 10%]  (Warmup)");
}

TEST_F(loop_fixture, ThinningKeepsEveryThirdDrawCountingFromThePhaseStart) {
  run(10, 0, 10, 3, 0, true, false);
  ASSERT_EQ(sample_out.values.size(), 4u);
  ASSERT_EQ(diag_out.values.size(), 4u);
  // Column 2 is the sampler's transition count: iterations m = 0, 3, 6, 9.
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(sample_out.values[k][2], 3.0 * k + 1);
}

// Not saving leaves the transitions themselves untouched: the sampler still advances five times.
TEST_F(loop_fixture, UnsavedPhaseWritesNoRows) {
  run(5, 0, 5, 1, 0, false, true);
  EXPECT_TRUE(sample_out.values.empty());
  EXPECT_TRUE(diag_out.values.empty());
  EXPECT_EQ(sampler.calls, 5);
}

// A run of two counts near INT_MAX each: the run-wide numbers exceed int
// and must print as the true sums, not as wrapped negatives.
TEST_F(loop_fixture, RunLongerThanIntCountsInSixtyFourBits) {
  const std::int64_t warmup = INT_MAX - 1, samples = INT_MAX - 1;
  const std::int64_t finish = warmup + samples;
  // A single transition is enough, since start alone puts the iteration number at 2147483646 + 1.
  run(1, warmup, finish, 1, 1, false, false);
  EXPECT_EQ(logger.at("info").at(0),
            "Iteration: 2147483647 / 4294967292 [ 50%]  (Sampling)");
}

}  // namespace
