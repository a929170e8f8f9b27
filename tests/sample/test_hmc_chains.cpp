/*
 * Runs the HMC services with several chains and checks that each chain reproduces its own
 * one-chain run, which return code or exception a failure gives, and that a left-out metric equals
 * a unit one. A chains_io holds the inputs and recorded outputs of all chains, one vector slot per
 * chain, and diag_adapt passes it to the adaptive diagonal service with fixed settings. Rows are
 * compared exactly, so each service call gets a fresh chains_io, while the logger gathers the
 * lines of all calls in a test.
 */
#include "../model/data/svc_test_models.hpp"
#include "fake_samplers.hpp"

#include "vela/services/error_codes.hpp"
#include "vela/services/sample/hmc_services.hpp"
#include "vela/services/util/create_unit_e_inv_metric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using sample_test::recording_structured_writer;
using svc_test::map_context;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
using vela::services::return_code;
namespace svc = vela::services::sample;

using context_ptr = std::shared_ptr<vela::io::var_context>;

/** Every chain's inputs and outputs, as the driver holds them. */
struct chains_io {
  // Shared pointers, so a test can swap one chain's context or give the same one to two chains_io
  // objects.
  std::vector<context_ptr> inits, metrics;
  // Plain base-class writers: these tests do not look at the initial values.
  std::vector<vela::callbacks::writer> init_writers;
  std::vector<recording_writer> sample_writers, diag_writers;
  std::vector<recording_structured_writer> metric_writers;

  // Gives every chain an empty initial-value context and a metric of dim ones. dim has to match
  // the model's number of unconstrained coordinates.
  chains_io(std::size_t n, std::size_t dim)
      : init_writers(n), sample_writers(n), diag_writers(n),
        metric_writers(n) {
    for (std::size_t i = 0; i < n; ++i) {
      inits.push_back(std::make_shared<map_context>());
      auto metric = std::make_shared<map_context>();
      // One-dimensional, so it fits the diagonal services; a dense service needs a dim by dim
      // entry in its place.
      metric->add_r("inv_metric", std::vector<double>(dim, 1.0), {dim});
      metrics.push_back(metric);
    }
  }
};

/** A standard normal in two coordinates that turns flat beyond |x| = 50:
    a chain started out there finds no step size, one started near 0 runs
    as on a normal. Continuous, with gradient 0 on the flat part. */
double flat_tails(const std::vector<double>& x, bool, bool,
                  std::vector<double>* gradient, std::ostream*) {
  double lp = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const bool flat = std::fabs(x[i]) > 50;
    // 1250 is 0.5 * 50 * 50, the value of the normal's term at the border, so the density has no
    // jump there.
    lp -= flat ? 1250.0 : 0.5 * x[i] * x[i];
    // The pointer is null when the caller wants the value alone.
    if (gradient)
      (*gradient)[i] = flat ? 0.0 : -x[i];
  }
  return lp;
}

/** Records without the timing block's clock readings. */
std::vector<std::string> without_times(const std::vector<std::string>& lines) {
  // Clock readings differ between two otherwise equal runs. The filter drops just the lines that
  // carry seconds, so headers, messages and blank lines are still compared.
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.find(" seconds (") == std::string::npos)
      out.push_back(line);
  return out;
}

struct ChainsTest : ::testing::Test {
  // Runs once, before the first test of the suite, so the thread pool is not set up again for each
  // test.
  static void SetUpTestSuite() { vela::math::init_threadpool_tbb(); }
  // A model with three coordinates, hence the dimension 3 in the chains_io objects used with it.
  vela::model::model_base& model = svc_test::pair3_model();
  recording_logger logger;
  vela::callbacks::interrupt interrupt;

  // n is passed apart from io, so that a test can ask for more chains than the vectors hold. With
  // the default counts a run has 30 + 20 = 50 iterations.
  int diag_adapt(vela::model::model_base& m, chains_io& io, std::size_t n,
                 unsigned int id, int warmup = 30, int samples = 20) {
    return svc::hmc_nuts_diag_e_adapt(
        m, n, io.inits, 42, id, 2, warmup, samples, 1, false, 10, 1, 0, 10,
        0.8, 0.05, 0.75, 10, 5, 5, 5, interrupt, logger, io.init_writers,
        io.sample_writers, io.diag_writers, io.metric_writers);
  }
};

// Chain i of a run with first id k is the stream of id k + i: it equals,
// row by row, the one-chain run with that id.
TEST_F(ChainsTest, ChainOfSeveralEqualsTheSingleRunWithItsId) {
  // First id 5 gives the four chains the ids 5, 6, 7 and 8; each is then repeated alone with its
  // own id.
  chains_io four(4, 3);
  ASSERT_EQ(diag_adapt(model, four, 4, 5), return_code::OK);
  for (std::size_t i = 0; i < 4; ++i) {
    chains_io one(1, 3);
    ASSERT_EQ(diag_adapt(model, one, 1, 5 + static_cast<unsigned>(i)),
              return_code::OK);
    EXPECT_EQ(without_times(one.sample_writers[0].lines),
              without_times(four.sample_writers[i].lines));
    // The doubles are compared with ==, so a single differing bit in the random stream or the
    // adaptation would show up, and a NaN in a row would fail the test.
    EXPECT_EQ(one.sample_writers[0].values, four.sample_writers[i].values)
        << "chain " << i;
    // The adapted state has to agree as well, not just the draws made with it.
    EXPECT_EQ(one.metric_writers[0].calls, four.metric_writers[i].calls);
  }
}

// The stream number is first id + i in 32 bits: past the largest id it
// wraps to 0, while the progress lines count on.
TEST_F(ChainsTest, StreamNumberWrapsPastTheLargestId) {
  // Chain 0 gets stream 4294967295 and chain 1 gets 4294967295 + 1, which is 0 in 32 bits. The
  // second chain must therefore match a one-chain run with id 0.
  const unsigned int last = std::numeric_limits<unsigned int>::max();
  chains_io two(2, 3), zero(1, 3);
  ASSERT_EQ(diag_adapt(model, two, 2, last), return_code::OK);
  ASSERT_EQ(diag_adapt(model, zero, 1, 0), return_code::OK);
  EXPECT_EQ(zero.sample_writers[0].values, two.sample_writers[1].values);
  // The label is the same sum without the wrap, 4294967296. The one-chain run logs without a
  // prefix, so this line can come only from the two-chain run.
  EXPECT_TRUE(logger.has("info",
                         "Chain [4294967296] Iteration:  1 / 50 [  2%]  "
                         "(Warmup)"));
}

TEST_F(ChainsTest, SeveralChainsPrefixProgressAndRunInOrder) {
  chains_io io(4, 3);
  ASSERT_EQ(diag_adapt(model, io, 4, 1), return_code::OK);
  // Collects the opening progress line of each chain in the order logged. The sampling phase
  // starts at iteration 31, so a chain matches once.
  std::vector<std::string> firsts;
  for (const std::string& line : logger.at("info"))
    if (line.find("Iteration:  1 / 50") != std::string::npos)
      firsts.push_back(line.substr(0, 10));
  // Ten characters are exactly "Chain [1] " with its trailing space; an id of two digits would
  // need a longer cut.
  EXPECT_EQ(firsts, (std::vector<std::string>{"Chain [1] ", "Chain [2] ",
                                              "Chain [3] ", "Chain [4] "}));
}

TEST_F(ChainsTest, PerChainVectorsShorterThanTheChainCountAreRefused) {
  chains_io io(2, 3);
  // One metric writer for two chains: a single short vector is enough for a refusal. The second
  // case has every vector empty for one chain.
  io.metric_writers.pop_back();
  EXPECT_THROW(diag_adapt(model, io, 2, 1), std::invalid_argument);
  chains_io none(0, 3);
  EXPECT_THROW(diag_adapt(model, none, 1, 1), std::invalid_argument);
  // The lengths are checked before anything is logged, so a refused call leaves no trace.
  EXPECT_TRUE(logger.entries.empty());
}

TEST_F(ChainsTest, ZeroChainsDoNothing) {
  chains_io io(0, 3);
  // Empty vectors are long enough for zero chains, so this is a success and not the refusal tested
  // above.
  EXPECT_EQ(diag_adapt(model, io, 0, 1), return_code::OK);
  EXPECT_TRUE(logger.entries.empty());
}

// One chain whose first step-size search fails: it writes nothing, the
// others complete, and the call fails, since a chain is missing.
TEST_F(ChainsTest, FailedStepSizeSearchOfOneChainFailsTheCall) {
  scripted_model flat(2, flat_tails);
  chains_io io(4, 2);
  auto far = std::make_shared<map_context>();
  // Deep in the flat part the gradient is 0 and the density constant, so a step of whatever size
  // that stays there leaves the energy unchanged. No step size ever looks too large, and the
  // search ends with the message about an improper posterior.
  far->add_r("x", {1e12, 1e12}, {2});
  // Only chain 1 starts out there; the others keep their empty contexts and start near 0.
  io.inits[1] = far;
  EXPECT_EQ(diag_adapt(flat, io, 4, 1), return_code::SOFTWARE);
  EXPECT_TRUE(logger.has("error", "Exception initializing step size."));
  EXPECT_TRUE(
      logger.has("error", "Posterior is improper. Please check your model."));
  // Not even the header is written, so an empty output marks the missing chain.
  EXPECT_TRUE(io.sample_writers[1].lines.empty());
  // The 20 rows are the sampling draws; warm-up draws are not saved with these settings.
  for (std::size_t i : {0u, 2u, 3u})
    EXPECT_EQ(io.sample_writers[i].values.size(), 20u) << i;

  // The same failure in a one-chain run.
  chains_io one(1, 2);
  one.inits[0] = far;
  EXPECT_EQ(diag_adapt(flat, one, 1, 1), return_code::SOFTWARE);
  EXPECT_TRUE(one.sample_writers[0].lines.empty());
}

TEST_F(ChainsTest, PreparationFailureGives78BeforeAnyChainWrites) {
  chains_io io(4, 3);
  auto bad = std::make_shared<map_context>();
  // A NaN start for the third chain cannot be used. The chains before it have valid inputs, so
  // their empty outputs show that all chains are prepared before the first one runs.
  bad->add_r("theta", {std::nan(""), 0, 0}, {3});
  io.inits[2] = bad;
  EXPECT_EQ(diag_adapt(model, io, 4, 1), return_code::CONFIG);
  EXPECT_EQ(logger.at("error").back(), "Initialization failed.");
  for (const auto& w : io.sample_writers)
    EXPECT_TRUE(w.lines.empty());
}

TEST_F(ChainsTest, BadMetricOfOneChainGives78) {
  chains_io io(2, 3);
  auto bad = std::make_shared<map_context>();
  // The negative entry fails the validation, whose exception text "Initialization failure" is
  // logged after the finding. The first chain's metric is valid and does not save the call.
  bad->add_r("inv_metric", {1, -1, 1}, {3});
  io.metrics[1] = bad;
  EXPECT_EQ(svc::hmc_nuts_diag_e(model, 2, io.inits, io.metrics, 1, 1, 2, 10,
                                 10, 1, false, 0, 1, 0, 10, interrupt, logger,
                                 io.init_writers, io.sample_writers,
                                 io.diag_writers),
            return_code::CONFIG);
  EXPECT_EQ(logger.at("error"),
            (std::vector<std::string>{
                "Inverse Euclidean metric not positive definite.",
                "Initialization failure"}));
}

// A write failure during the first chain's run: 70 for the guarded
// entries, with the later chains not run; the non-adaptive diagonal
// entries leave it to their caller.
TEST_F(ChainsTest, RunFailureGives70OrLeavesTheDiagonalEntry) {
  scripted_model m(2, svc_test::std_normal);
  // Counted across both chains through the reference capture. Calls 1 and 2 belong to the
  // initial-value searches, so call 3 falls in the first chain's run.
  int calls = 0;
  m.on_write_array = [&calls] {
    // Equality makes a single call throw. Were the second chain run afterwards, its calls would
    // succeed and leave output, so an empty second writer proves it was not started.
    if (++calls == 3)  // past the two initial-value searches
      throw std::runtime_error("broken");
  };
  chains_io unit(2, 2);
  EXPECT_EQ(svc::hmc_nuts_unit_e(m, 2, unit.inits, 1, 1, 2, 10, 10, 1, false,
                                 0, 1, 0, 10, interrupt, logger,
                                 unit.init_writers, unit.sample_writers,
                                 unit.diag_writers),
            return_code::SOFTWARE);
  EXPECT_TRUE(logger.has("error", "broken"));
  EXPECT_TRUE(unit.sample_writers[1].lines.empty());

  // Without this reset the count would already be past 3 and the next service would not fail at
  // all.
  calls = 0;
  chains_io diag(2, 2);
  // Here the exception itself reaches the caller, and no return code is produced.
  EXPECT_THROW(svc::hmc_nuts_diag_e(m, 2, diag.inits, 1, 1, 2, 10, 10, 1,
                                    false, 0, 1, 0, 10, interrupt, logger,
                                    diag.init_writers, diag.sample_writers,
                                    diag.diag_writers),
               std::runtime_error);

  calls = 0;
  chains_io dense(2, 2);
  EXPECT_EQ(svc::hmc_nuts_dense_e(m, 2, dense.inits, 1, 1, 2, 10, 10, 1,
                                  false, 0, 1, 0, 10, interrupt, logger,
                                  dense.init_writers, dense.sample_writers,
                                  dense.diag_writers),
            return_code::SOFTWARE);
}

// Without a metric input, diagonal and dense chains start from n ones or
// the identity: draw for draw the run given those as metric files.
TEST_F(ChainsTest, DefaultMetricRunsAsAFileOfOnesOrTheIdentity) {
  using vela::services::util::create_unit_e_dense_inv_metric;
  using vela::services::util::create_unit_e_diag_inv_metric;
  using run = std::function<int(chains_io&, bool with_file)>;
  // Short aliases for the closures below, which capture by reference and are called before this
  // test returns.
  auto& m = model;
  auto& in = interrupt;
  auto& lg = logger;
  const std::vector<std::pair<std::string, run>> cases = {
      {"nuts diag, 2 chains", [&](chains_io& io, bool with_file) {
         // Both branches must pass the same arguments apart from the metrics; any other difference
         // would change the draws and hide what is compared.
         return with_file
                    ? svc::hmc_nuts_diag_e(m, 2, io.inits, io.metrics, 4, 1, 2,
                                           20, 10, 1, false, 0, 0.5, 0, 10,
                                           in, lg, io.init_writers,
                                           io.sample_writers, io.diag_writers)
                    : svc::hmc_nuts_diag_e(m, 2, io.inits, 4, 1, 2, 20, 10, 1,
                                           false, 0, 0.5, 0, 10, in, lg,
                                           io.init_writers, io.sample_writers,
                                           io.diag_writers);
       }},
      {"nuts dense adapt, 2 chains", [&](chains_io& io, bool with_file) {
         return with_file
                    ? svc::hmc_nuts_dense_e_adapt(
                          m, 2, io.inits, io.metrics, 4, 1, 2, 30, 10, 1,
                          false, 0, 0.5, 0, 10, 0.8, 0.05, 0.75, 10, 5, 5, 5,
                          in, lg, io.init_writers, io.sample_writers,
                          io.diag_writers, io.metric_writers)
                    : svc::hmc_nuts_dense_e_adapt(
                          m, 2, io.inits, 4, 1, 2, 30, 10, 1, false, 0, 0.5,
                          0, 10, 0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg,
                          io.init_writers, io.sample_writers, io.diag_writers,
                          io.metric_writers);
       }},
      {"static dense, 1 chain", [&](chains_io& io, bool with_file) {
         // The one-chain services take single objects instead of vectors, so these cases use slot
         // 0 and leave slot 1 untouched.
         auto& iw = io.init_writers[0];
         auto& sw = io.sample_writers[0];
         auto& dw = io.diag_writers[0];
         return with_file
                    ? svc::hmc_static_dense_e(m, *io.inits[0], *io.metrics[0],
                                              4, 1, 2, 20, 10, 1, false, 0,
                                              0.5, 0, 1, in, lg, iw, sw, dw)
                    : svc::hmc_static_dense_e(m, *io.inits[0], 4, 1, 2, 20, 10,
                                              1, false, 0, 0.5, 0, 1, in, lg,
                                              iw, sw, dw);
       }},
      {"static diag adapt, 1 chain", [&](chains_io& io, bool with_file) {
         auto& iw = io.init_writers[0];
         auto& sw = io.sample_writers[0];
         auto& dw = io.diag_writers[0];
         auto& mw = io.metric_writers[0];
         return with_file
                    ? svc::hmc_static_diag_e_adapt(
                          m, *io.inits[0], *io.metrics[0], 4, 1, 2, 30, 10, 1,
                          false, 0, 0.5, 0, 1, 0.8, 0.05, 0.75, 10, 5, 5, 5,
                          in, lg, iw, sw, dw, mw)
                    : svc::hmc_static_diag_e_adapt(
                          m, *io.inits[0], 4, 1, 2, 30, 10, 1, false, 0, 0.5,
                          0, 1, 0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, sw,
                          dw, mw);
       }},
  };
  for (const auto& [name, run_case] : cases) {
    // The case name selects the metric's shape, so a dense case must have "dense" in its name.
    const bool dense = name.find("dense") != std::string::npos;
    chains_io with_file(2, 3), without(2, 3);
    // Replaces the constructor's metric with what the library's own default builders give: three
    // ones or a 3 by 3 identity.
    for (auto& metric : with_file.metrics)
      metric = std::make_shared<vela::io::array_var_context>(
          dense ? create_unit_e_dense_inv_metric(3)
                : create_unit_e_diag_inv_metric(3));
    ASSERT_EQ(run_case(with_file, true), return_code::OK) << name;
    ASSERT_EQ(run_case(without, false), return_code::OK) << name;
    // For the one-chain cases slot 1 is empty on both sides and compares equal.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(without_times(with_file.sample_writers[i].lines),
                without_times(without.sample_writers[i].lines))
          << name;
      EXPECT_EQ(with_file.sample_writers[i].values,
                without.sample_writers[i].values)
          << name;
      // The non-adaptive cases pass no metric writer, so both records are empty there.
      EXPECT_EQ(with_file.metric_writers[i].calls,
                without.metric_writers[i].calls)
          << name;
    }
    // Guards against two runs that agree only because neither wrote a row.
    EXPECT_FALSE(with_file.sample_writers[0].values.empty()) << name;
  }
}

}  // namespace
