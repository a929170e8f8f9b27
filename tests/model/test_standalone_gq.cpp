/*
 * Runs standalone_generate on small models and checks the return code, the logged entries and the
 * lines that each writer receives, through both the one-chain overload and the one that takes
 * vectors of draws and writers. Draws go in on the constrained scale, one row per draw; the
 * service unconstrains a row, hands it to the model's generate function and writes the result.
 * gq_model makes that path easy to predict, since its first quantity can be worked out by hand and
 * its second replayed from the seed. All tests share one fixture, because the thread pool has to
 * be set up before any chains run.
 */
#include "data/svc_test_models.hpp"

#include "vela/lib/vela_math/rev.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/sample/standalone_gqs.hpp"

#include <boost/random/uniform_real_distribution.hpp>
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
using vela::services::return_code;

// The density is flat and the gradient vector is left unwritten, which is enough here because
// these tests only generate quantities. It would not do for a test that follows a gradient.
double zero_lp(const std::vector<double>&, bool, bool, std::vector<double>*,
               std::ostream*) {
  return 0.0;
}

/** Two parameters (constrained = exp of unconstrained) and two generated
    quantities: their sum on the unconstrained scale and one uniform draw
    from the generator. */
scripted_model gq_model() {
  // The 2 is the number of parameters, and so the number of columns a matrix of draws must have.
  // The width tests below expect it in the message "Expecting 2 columns".
  scripted_model m(2, zero_lp);
  // The two transforms must stay inverses of each other: draws are given as exp(u), and the
  // expected sums hold only if generate sees u again.
  m.constrain = [](double u) { return std::exp(u); };
  m.unconstrain = [](double c) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // The text of the exception is what the failure test later looks for in the log.
    if (!(c > 0))
      throw std::domain_error("not positive");
    return std::log(c);
  };
  m.gq_names = {"s", "u"};
  // Here x holds unconstrained values, and gq must already have two elements because it is filled
  // by index. Each draw takes exactly one uniform from rng, which lets a test replay the sequence
  // with a generator of its own.
  m.generate = [](boost::random::mixmax& rng, const std::vector<double>& x,
                  std::vector<double>& gq) {
    gq[0] = x[0] + x[1];
    gq[1] = boost::random::uniform_real_distribution<double>(0, 1)(rng);
  };
  return m;
}

// Builds a matrix with one row per inner list. The width comes from the first row, so every row
// must have the same length; an empty list gives a 0 by 0 matrix without reading a first row that
// is not there.
Eigen::MatrixXd draws_of(std::initializer_list<std::vector<double>> rows) {
  Eigen::MatrixXd m(rows.size(), rows.size() ? rows.begin()->size() : 0);
  int i = 0;
  for (const auto& r : rows) {
    for (std::size_t j = 0; j < r.size(); ++j)
      m(i, j) = r[j];
    ++i;
  }
  return m;
}

// The tests compare these texts with the whole log entry, so a change of wording in the service
// has to be repeated here.
const char* no_gqs = "Model doesn't generate any quantities of interest.";
const char* empty_draws = "Empty set of draws from fitted model.";

}  // namespace

// The chains run in a parallel loop; as in the program, the scheduler is
// capped to one thread first, so they run one after another in order.
class StandaloneGenerate : public ::testing::Test {
 protected:
  // Called once before the first test of the suite, not before each test.
  static void SetUpTestSuite() { vela::math::init_threadpool_tbb(); }
};

// The pair model has no generated quantities, so every row fails, and the code shows which check
// comes first. With one chain, empty draws are noticed before the lack of quantities (DATAERR);
// with two chains the lack of quantities wins (CONFIG), even though both draw sets are empty.
TEST_F(StandaloneGenerate, PairModelHasNoQuantitiesUnlessDrawsAreEmpty) {
  vela::model::model_base& model = svc_test::pair3_model();
  vela::callbacks::interrupt interrupt;
  const Eigen::MatrixXd draws = Eigen::MatrixXd::Zero(4, 3);
  // No rows but the right three columns, so that emptiness is all that is wrong with the matrix.
  const Eigen::MatrixXd none(0, 3);
  struct code_case {
    const char* label;
    int chains;
    std::vector<Eigen::MatrixXd> draws;
    int code;
    const char* message;
  };
  const code_case cases[] = {
      {"one chain", 1, {draws}, return_code::CONFIG, no_gqs},
      {"one chain, no draws", 1, {none}, return_code::DATAERR, empty_draws},
      {"two chains, no draws", 2, {none, none}, return_code::CONFIG, no_gqs},
      {"no chains", 0, {}, return_code::CONFIG, no_gqs},
  };
  for (const code_case& c : cases) {
    SCOPED_TRACE(c.label);
    recording_logger logger;
    // One writer per draw set; the row without chains therefore passes two empty vectors.
    std::vector<recording_writer> writers(c.draws.size());
    EXPECT_EQ(vela::services::standalone_generate(
                  model, c.chains, c.draws, 1u, interrupt, logger, writers),
              c.code);
    // Comparing the whole list also shows that nothing else was logged, not even at another level.
    EXPECT_EQ(logger.entries,
              (std::vector<std::pair<std::string, std::string>>{
                  {"error", c.message}}));
    for (const auto& w : writers)
      EXPECT_TRUE(w.lines.empty());
  }
}

TEST_F(StandaloneGenerate, WritesQuantitiesOfEveryDrawUnderTheirNames) {
  scripted_model model = gq_model();
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer writer;
  // On the unconstrained scale the rows are (0, 2) and (-1, 0), so the sums to expect are 2 and
  // -1.
  const Eigen::MatrixXd draws
      = draws_of({{1.0, std::exp(2.0)}, {std::exp(-1.0), 1.0}});
  EXPECT_EQ(vela::services::standalone_generate(model, draws, 9u, interrupt,
                                                logger, writer),
            return_code::OK);
  EXPECT_TRUE(logger.entries.empty());
  // A fatal check, because the lines below index two rows of values.
  ASSERT_EQ(writer.lines,
            (std::vector<std::string>{"names:s,u", "values", "values"}));
  // A tolerance is needed here because the value has gone through exp and then log, which may
  // round.
  EXPECT_NEAR(writer.values[0][0], 2.0, 1e-14);
  EXPECT_NEAR(writer.values[1][0], -1.0, 1e-14);
  // The generator is stream 1 of the seed.
  auto rng = vela::services::util::make_chain_rng(9u, 1u);
  // The uniforms can be compared exactly: the same generator and distribution are used in the same
  // order. The second draw matches the second number, so one generator runs on through the draws
  // and is not seeded again for each.
  boost::random::uniform_real_distribution<double> unif(0, 1);
  EXPECT_EQ(writer.values[0][1], unif(rng));
  EXPECT_EQ(writer.values[1][1], unif(rng));
}

TEST_F(StandaloneGenerate, RefusesDrawsOfTheWrongWidth) {
  scripted_model model = gq_model();
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer writer;
  EXPECT_EQ(vela::services::standalone_generate(
                model, Eigen::MatrixXd::Ones(2, 3), 9u, interrupt, logger,
                writer),
            return_code::DATAERR);
  EXPECT_EQ(logger.entries,
            (std::vector<std::pair<std::string, std::string>>{
                {"error",
                 "Wrong number of parameter values in draws from fitted "
                 "model.  Expecting 2 columns, found 3 columns."}}));
  // Not even the names were written, so the width is checked before the header goes out.
  EXPECT_TRUE(writer.lines.empty());
}

TEST_F(StandaloneGenerate, SeveralChainsStopAtTheFirstBadChain) {
  scripted_model model = gq_model();
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  std::vector<recording_writer> writers(3);
  // Only the middle chain is wrong, with 3 columns for 2 parameters. Chains are counted from 0, so
  // the message calls it chain 1.
  const std::vector<Eigen::MatrixXd> draws
      = {Eigen::MatrixXd::Ones(2, 2), Eigen::MatrixXd::Ones(2, 3),
         Eigen::MatrixXd::Ones(2, 2)};
  EXPECT_EQ(vela::services::standalone_generate(model, 3, draws, 9u,
                                                interrupt, logger, writers),
            return_code::DATAERR);
  EXPECT_EQ(logger.entries,
            (std::vector<std::pair<std::string, std::string>>{
                {"error",
                 "Wrong number of parameter values in draws from fitted "
                 "model.  Expecting 2 columns, found 3 columns in draws "
                 "from chain 1."}}));
  // Chain 0 has its header but no values although its own draws are good: the widths are checked
  // chain by chain before any quantities are generated.
  EXPECT_EQ(writers[0].lines, std::vector<std::string>{"names:s,u"});
  EXPECT_TRUE(writers[1].lines.empty());
  EXPECT_TRUE(writers[2].lines.empty());
}

TEST_F(StandaloneGenerate, ChainZeroOfSeveralRepeatsTheOneChainStream) {
  scripted_model model = gq_model();
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  const Eigen::MatrixXd draws = draws_of({{1.0, 2.0}, {3.0, 4.0}});
  recording_writer single;
  ASSERT_EQ(vela::services::standalone_generate(model, draws, 5u, interrupt,
                                                logger, single),
            return_code::OK);
  std::vector<recording_writer> writers(2);
  ASSERT_EQ(vela::services::standalone_generate(
                model, 2, {draws, draws}, 5u, interrupt, logger, writers),
            return_code::OK);
  // Several chains write each line as a one-column matrix.
  EXPECT_EQ(writers[0].lines,
            (std::vector<std::string>{"names:s,u", "matrix", "matrix"}));
  // Exact equality holds because chain 0 uses stream 1 of the seed, as a run with one chain does.
  // Only the kind of line differs, not the numbers.
  EXPECT_EQ(writers[0].values, single.values);
  // Chain 1 draws from stream 2: same sums, other uniforms.
  ASSERT_EQ(writers[1].values.size(), 2u);
  EXPECT_EQ(writers[1].values[0][0], single.values[0][0]);
  EXPECT_NE(writers[1].values[0][1], single.values[0][1]);
}

TEST_F(StandaloneGenerate, DomainErrorWhileGeneratingWritesNaNAndGoesOn) {
  scripted_model model = gq_model();
  // Captured by reference, which is sound because the model and the counter live in the same
  // scope.
  int draw = 0;
  model.generate = [&draw](boost::random::mixmax&, const std::vector<double>&,
                           std::vector<double>& gq) {
    // Throws before gq is touched, so the NaNs checked below must come from the service and not
    // from this function.
    if (++draw == 1)
      throw std::domain_error("gq failed");
    gq[0] = gq[1] = 1.0;
  };
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  recording_writer writer;
  EXPECT_EQ(vela::services::standalone_generate(
                model, draws_of({{1.0, 1.0}, {1.0, 1.0}}), 5u, interrupt,
                logger, writer),
            return_code::OK);
  ASSERT_EQ(writer.values.size(), 2u);
  EXPECT_TRUE(std::isnan(writer.values[0][0]));
  EXPECT_TRUE(std::isnan(writer.values[0][1]));
  // The failed draw leaves nothing behind in the row of the next one.
  EXPECT_EQ(writer.values[1], (std::vector<double>{1.0, 1.0}));
  // Logged as info and not as an error, in keeping with the OK status: a domain error costs one
  // draw, not the run.
  EXPECT_TRUE(logger.has("info", "gq failed"));
}

TEST_F(StandaloneGenerate, FailuresWhileRunningReturnTheirCodes) {
  // A draw that cannot be unconstrained is bad input (65); any other
  // exception while generating is an internal error (70). Lines written
  // before the failure stay.
  struct failure_case {
    const char* label;
    int chains;
    bool bad_draw;
    bool runtime_in_gq;
    int code;
  };
  const failure_case cases[] = {
      {"one chain, bad draw", 1, true, false, return_code::DATAERR},
      {"one chain, runtime error", 1, false, true, return_code::SOFTWARE},
      {"two chains, bad draw", 2, true, false, return_code::DATAERR},
      {"two chains, runtime error", 2, false, true, return_code::SOFTWARE},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.label);
    scripted_model model = gq_model();
    if (c.runtime_in_gq) {
      // The lambda takes a copy and is mutable, so the count lives inside the function object. A
      // reference would dangle, since this variable ends with the block while the model is used
      // after it.
      int draw = 0;
      model.generate = [draw](boost::random::mixmax&,
                              const std::vector<double>&,
                              std::vector<double>& gq) mutable {
        // The first draw succeeds and the second throws, which gives the run one finished line to
        // keep.
        if (++draw == 2)
          throw std::runtime_error("gq broke");
        gq[0] = gq[1] = 0.0;
      };
    }
    // The bad value sits in the second row, again so that one line is written first. The -1.0
    // makes unconstrain throw "not positive".
    const Eigen::MatrixXd draws
        = draws_of({{1.0, 1.0}, {c.bad_draw ? -1.0 : 1.0, 1.0}});
    vela::callbacks::interrupt interrupt;
    recording_logger logger;
    std::vector<recording_writer> writers(static_cast<std::size_t>(c.chains));
    std::vector<Eigen::MatrixXd> all(static_cast<std::size_t>(c.chains),
                                     draws);
    EXPECT_EQ(vela::services::standalone_generate(model, c.chains, all, 5u,
                                                  interrupt, logger, writers),
              c.code);
    // One row in both kinds of failure: draw 1 was written, draw 2 was not.
    EXPECT_EQ(writers[0].values.size(), 1u);
    EXPECT_TRUE(logger.has("error", c.bad_draw ? "not positive" : "gq broke"));
    // After the first chain fails, the second does not start.
    if (c.chains == 2 && c.bad_draw) {
      EXPECT_TRUE(writers[1].values.empty());
    }
  }
}

TEST_F(StandaloneGenerate, RefusesMoreChainsThanDrawSetsOrWriters) {
  scripted_model model = gq_model();
  vela::callbacks::interrupt interrupt;
  recording_logger logger;
  std::vector<recording_writer> writers(2);
  // Both draw sets have the right width, so the chain count is the only thing that can be refused.
  // Three is more than the two sets and two writers, and -1 is below zero; both raise an exception
  // instead of returning a code.
  const std::vector<Eigen::MatrixXd> draws(2, Eigen::MatrixXd::Ones(1, 2));
  EXPECT_THROW(vela::services::standalone_generate(model, 3, draws, 5u,
                                                   interrupt, logger, writers),
               std::invalid_argument);
  EXPECT_THROW(vela::services::standalone_generate(model, -1, draws, 5u,
                                                   interrupt, logger, writers),
               std::invalid_argument);
}
