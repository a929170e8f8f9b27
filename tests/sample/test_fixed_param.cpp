#include "../model/data/svc_test_models.hpp"

#include "vela/services/error_codes.hpp"
#include "vela/services/sample/fixed_param.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::map_context;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vela::services::return_code;
using vela::services::sample::fixed_param;

double zero_lp(const std::vector<double>&, bool, bool, std::vector<double>*,
               std::ostream*) {
  return 0.0;
}

// The chains run in a parallel loop; as in the program, the scheduler is
// capped to one thread, so they run one after another in order.
struct fixed_fixture : ::testing::Test {
  static void SetUpTestSuite() { vela::math::init_threadpool_tbb(); }

  scripted_model model{2, zero_lp};
  recording_logger logger;
  vela::callbacks::interrupt interrupt;
  std::vector<std::shared_ptr<vela::io::var_context>> inits;
  std::vector<vela::callbacks::writer> init_writers;
  std::vector<recording_writer> sample_writers, diag_writers;

  void chains(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      auto c = std::make_shared<map_context>();
      c->add_r("x", {0.5 + i, -1.0}, {2});
      inits.push_back(c);
    }
    init_writers.resize(n);
    sample_writers.resize(n);
    diag_writers.resize(n);
  }
};

TEST_F(fixed_fixture, EveryRowRepeatsTheInitialValuesWithZeroLpAndStat) {
  chains(1);
  const int rc = fixed_param(model, *inits[0], 1234, 1, 2.0, 10, 3, 0,
                             interrupt, logger, init_writers[0],
                             sample_writers[0], diag_writers[0]);
  EXPECT_EQ(rc, return_code::OK);
  const recording_writer& out = sample_writers[0];
  EXPECT_EQ(out.lines.at(0), "names:lp__,accept_stat__,x.1,x.2");
  ASSERT_EQ(out.values.size(), 4u);  // iterations 0, 3, 6, 9
  for (const auto& row : out.values)
    EXPECT_EQ(row, (std::vector<double>{0, 0, 0.5, -1.0}));
  EXPECT_EQ(diag_writers[0].lines.at(0), "names:lp__,accept_stat__");
  EXPECT_EQ(out.lines.back(), "blank");
  EXPECT_EQ(out.lines.at(out.lines.size() - 4),
            "message: Elapsed Time: 0 seconds (Warm-up)");
  // No gradient-timing block: only the five console timing lines.
  EXPECT_EQ(logger.at("info").size(), 5u);
}

TEST_F(fixed_fixture, SeveralChainsWriteEveryHeaderBeforeAnyRow) {
  chains(2);
  // The initial-value search constrains its random values with
  // write_array too; every call after those two computes a draw row.
  std::vector<std::string> seen;
  int calls = 0;
  model.on_write_array = [&] {
    if (++calls > 2)
      seen.push_back(std::to_string(sample_writers[0].lines.size()) + "/"
                     + std::to_string(sample_writers[1].lines.size()));
  };
  const int rc = fixed_param(model, 2, inits, 1234, 1, 2.0, 2, 1, 1,
                             interrupt, logger, init_writers, sample_writers,
                             diag_writers);
  EXPECT_EQ(rc, return_code::OK);
  // The first row of chain 1 is computed when both headers are written.
  EXPECT_EQ(seen.at(0), "1/1");
  EXPECT_EQ(sample_writers[1].values.at(0),
            (std::vector<double>{0, 0, 1.5, -1.0}));
  const auto info = logger.at("info");
  EXPECT_EQ(info.at(0), "Chain [1] Iteration: 1 / 2 [ 50%]  (Sampling)");
  EXPECT_NE(std::find(info.begin(), info.end(),
                      "Chain [2] Iteration: 2 / 2 [100%]  (Sampling)"),
            info.end());
}

TEST_F(fixed_fixture, ZeroChainsDoNothing) {
  EXPECT_EQ(fixed_param(model, 0, inits, 1, 1, 2.0, 5, 1, 1, interrupt,
                        logger, init_writers, sample_writers, diag_writers),
            return_code::OK);
  EXPECT_TRUE(logger.entries.empty());
}

TEST_F(fixed_fixture, FailuresGiveTheirStatusesPerForm) {
  // Initial values the model refuses: 78 for one chain, an exception out
  // of the multi-chain form for the second of two.
  chains(2);
  model.unconstrain = [](double c) -> double {
    if (c > 1)
      throw std::domain_error("too large");
    return c;
  };
  EXPECT_EQ(fixed_param(model, *inits[1], 1, 1, 2.0, 5, 1, 0, interrupt,
                        logger, init_writers[1], sample_writers[1],
                        diag_writers[1]),
            return_code::CONFIG);
  EXPECT_TRUE(logger.has("error", "Initialization failed."));
  sample_writers[1].lines.clear();
  EXPECT_THROW(fixed_param(model, 2, inits, 1, 1, 2.0, 5, 1, 0, interrupt,
                           logger, init_writers, sample_writers,
                           diag_writers),
               std::domain_error);
  EXPECT_EQ(sample_writers[0].lines.size(), 1u);  // its header only
  EXPECT_TRUE(sample_writers[1].lines.empty());

  // A write failure in the first chain's loop: 70, the second chain keeps
  // only its header rows.
  model.unconstrain = [](double c) { return c; };
  for (auto& w : sample_writers)
    w.lines.clear();
  int calls = 0;
  model.on_write_array = [&calls] {
    if (++calls > 2)  // past the two initial-value searches
      throw std::runtime_error("broken");
  };
  EXPECT_EQ(fixed_param(model, 2, inits, 1, 1, 2.0, 5, 1, 0, interrupt,
                        logger, init_writers, sample_writers, diag_writers),
            return_code::SOFTWARE);
  EXPECT_TRUE(logger.has("error", "broken"));
  EXPECT_EQ(sample_writers[1].lines.size(), 1u);
}

}  // namespace
