/*
 * Exercises the search for a starting point, vela::services::util::initialize, and the reader of
 * user values, read_user_initial_values. A test scripts a model whose density or hooks fail in a
 * chosen way, runs the search with a recording logger and writer, and then checks the outcome, the
 * log entries and the number of evaluations. Use of the random generator is checked by building a
 * second generator from the same seed and chain, replaying the draws and comparing points or whole
 * states. Expected logs are put together from shared groups of entries with repeat and concat.
 */
#include "data/svc_test_models.hpp"

#include "vela/io/empty_var_context.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"

#include <boost/random/uniform_real_distribution.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::map_context;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;

// Serves both as a density or gradient value that a model returns and as a radius handed to the
// search.
const double infinity = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so it is only fed in; the outcome is judged by log texts
// and exceptions.
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

using entry = std::pair<std::string, std::string>;
using entries = std::vector<entry>;

// The group for one attempt lost to a domain error. The exception's own text is its third line, so
// this is a function where the two groups below are constants.
const entries error_eval_rejection(const std::string& what) {
  return {{"warn", "Rejecting initial value:"},
          {"warn",
           "  Error evaluating the log probability at the initial value."},
          {"warn", what}};
}
// For a density that returned normally with an unusable value. The tests expect this same text for
// positive infinity and NaN, not just for log(0).
const entries log_zero_rejection
    = {{"warn", "Rejecting initial value:"},
       {"warn",
        "  Log probability evaluates to log(0), i.e. negative infinity."},
       {"warn", "  Vela can't start sampling from this initial value."}};
// For a point whose density is finite but whose gradient has an element that is not.
const entries gradient_rejection
    = {{"warn", "Rejecting initial value:"},
       {"warn", "  Gradient evaluated at the initial value is not finite."},
       {"warn", "  Vela can't start sampling from this initial value."}};

// The expected log of a run of identical attempts, for example 100 attempts of three entries give
// 300. With times equal to 0 the result is empty, which fits a random start whose first draw is
// accepted.
entries repeat(const entries& group, int times) {
  entries out;
  for (int i = 0; i < times; ++i)
    out.insert(out.end(), group.begin(), group.end());
  return out;
}

// Takes a by value, so appending to it leaves the caller's list unchanged. Order matters, since
// logs are compared entry by entry.
entries concat(entries a, const entries& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Last error line of the closing group for fully given, zero and parameterless starts; random and
// partial starts end with texts of their own. The leading space is part of the compared text.
const std::string try_new
    = " Try specifying new initial values, using partially specialized "
      "initialization, reducing the range of constrained values, or "
      "reparameterizing the model.";

// Runs the search with the Jacobian flag on and a generator built afresh on each call. The
// generator is local, so a test that compares generator states afterwards calls initialize
// directly instead. The default seed 11 with chain 1 lets a test rebuild the same generator and
// replay the draws.
std::vector<double> run(scripted_model& model, const vela::io::var_context& init,
                        double radius, recording_logger& logger,
                        recording_writer& writer, bool timing = false,
                        unsigned int seed = 11u) {
  auto rng = vela::services::util::make_chain_rng(seed, 1u);
  return vela::services::util::initialize<true>(model, init, rng, radius,
                                                timing, logger, writer);
}

/** A density that rejects a point by the rule given, else a standard
    normal. */
scripted_model::density_fn rejecting(
    std::function<bool(const std::vector<double>&)> reject) {
  // The rule is captured by copy because the returned function outlives the parameter.
  return [reject](const std::vector<double>& x, bool propto, bool jacobian,
                  std::vector<double>* g, std::ostream* msgs) {
    // Checked first and without regard to g, so the rule holds for value and gradient calls alike,
    // and a rejected point leaves g and msgs untouched.
    if (reject(x))
      throw std::domain_error("point rejected");
    return svc_test::std_normal(x, propto, jacobian, g, msgs);
  };
}

}  // namespace

// Replays the search by hand: the test repeats the draws until the rule passes, and the number of
// failed draws then fixes the log that the search must have written.
TEST(Initialize, RandomStartTriesUntilAPointIsAccepted) {
  // Points with a negative first coordinate are rejected; the accepted
  // point is the first draw (in generator order) that passes.
  scripted_model model(2, rejecting([](const std::vector<double>& x) {
                         return x[0] < 0;
                       }));
  vela::io::empty_var_context init;
  recording_logger logger;
  recording_writer writer;
  const std::vector<double> x = run(model, init, 2.0, logger, writer);

  // Same seed and chain as the defaults of run, so these draws repeat those of the search.
  auto rng = vela::services::util::make_chain_rng(11u, 1u);
  boost::random::uniform_real_distribution<double> unif(-2.0, 2.0);
  // Starts at -1 because the loop also counts the accepted draw: if the first point passes, one
  // pass leaves 0 rejections.
  int rejected = -1;
  std::vector<double> expected(2);
  do {
    ++rejected;
    // Both coordinates are drawn before the first is tested, as the search draws a whole point for
    // each attempt. Stopping at a negative first coordinate would shift every later draw.
    expected[0] = unif(rng);
    expected[1] = unif(rng);
  } while (expected[0] < 0);
  EXPECT_EQ(x, expected);
  // The accepted attempt logs nothing and timing is off, so the rejection groups are the entire
  // log.
  EXPECT_EQ(logger.entries,
            repeat(error_eval_rejection("point rejected"), rejected));
  // Stops the test here if nothing was written, since the next check indexes the first element.
  ASSERT_EQ(writer.values.size(), 1u);
  EXPECT_EQ(writer.values[0], x);
  EXPECT_EQ(writer.lines.size(), 1u);
}

TEST(Initialize, UserValuesWinAndGeneratorStillAdvances) {
  // b is given, a is drawn; every attempt draws all three coordinates.
  scripted_model model({"a", "b"}, {{}, {2}}, svc_test::std_normal);
  // With exp and log as the two directions, the given values 1 and exp(2) for b become 0 and 2 on
  // the unconstrained scale, where the result is expressed.
  model.constrain = [](double u) { return std::exp(u); };
  model.unconstrain = [](double c) { return std::log(c); };
  map_context init;
  init.add_r("b", {1.0, std::exp(2.0)}, {2});
  recording_logger logger;
  recording_writer writer;
  auto rng = vela::services::util::make_chain_rng(3u, 1u);
  const std::vector<double> x = vela::services::util::initialize<true>(
      model, init, rng, 2.0, false, logger, writer);

  auto reference = vela::services::util::make_chain_rng(3u, 1u);
  boost::random::uniform_real_distribution<double> unif(-2.0, 2.0);
  // The first draw belongs to a, the first parameter. The next two are made for b and thrown away,
  // because the user's values replace them.
  const double a = unif(reference);
  unif(reference);
  unif(reference);
  ASSERT_EQ(x.size(), 3u);
  // The drawn value goes through exp and back through log, which can round, hence the tolerance.
  // For the first element of b the comparison can be exact, as log(1) is 0.
  EXPECT_NEAR(x[0], a, 1e-14);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_NEAR(x[2], 2.0, 1e-14);
  // Equal states show that the search made these three draws and no others.
  EXPECT_EQ(rng, reference);
  EXPECT_TRUE(logger.entries.empty());
}

// With every coordinate given, a second attempt would meet the same point again, so the search
// gives up after one. The generator must still have moved, which keeps its later use independent
// of what the user supplied.
TEST(Initialize, FullyGivenValuesMakeOneAttemptThatStillDraws) {
  scripted_model model(2, rejecting([](const std::vector<double>&) {
                         return true;
                       }));
  map_context init;
  init.add_r("x", {0.5, 0.25}, {2});
  recording_logger logger;
  recording_writer writer;
  auto rng = vela::services::util::make_chain_rng(3u, 1u);
  EXPECT_THROW(vela::services::util::initialize<true>(model, init, rng, 2.0,
                                                      false, logger, writer),
               std::domain_error);
  // Two draws, one for each coordinate of x, although neither value was used.
  auto reference = vela::services::util::make_chain_rng(3u, 1u);
  boost::random::uniform_real_distribution<double> unif(-2.0, 2.0);
  unif(reference);
  unif(reference);
  EXPECT_EQ(rng, reference);
  // A single transform of the user's values shows that there was a single attempt.
  EXPECT_EQ(model.num_transform_inits, 1);
  // The rejection of the attempt comes first; the blank info line then opens the closing group.
  EXPECT_EQ(logger.entries,
            concat(error_eval_rejection("point rejected"),
                   {{"info", ""},
                    {"error", "User-specified initialization failed."},
                    {"error", try_new}}));
  EXPECT_TRUE(writer.lines.empty());
}

// The density rejects every point, so each start runs until its attempts are used up. The limit is
// 100 where a new draw can give a new point, and 1 where it can't: with radius 0 or with no
// parameters.
TEST(Initialize, EndsWithTheFailureGroupOfItsKindOfStart) {
  struct failure_case {
    const char* label;
    std::size_t num_params;
    // Adds a scalar b whose value the user gives, while a is left to the search.
    bool partial_init;
    double radius;
    int attempts;
    // What follows the rejection groups of the attempts.
    entries tail;
  };
  // The bounds in the texts are the negated radius and the radius, printed in short form: 2.0
  // reads as (-2, 2), and radius 0 in the partial case as (-0, 0).
  const failure_case cases[] = {
      {"random", 2, false, 2.0, 100,
       {{"info", ""},
        {"error", "Initialization between (-2, 2) failed after 100 attempts. "},
        {"error",
         " Try specifying initial values, reducing ranges of constrained "
         "values, or reparameterizing the model."}}},
      {"zero", 2, false, 0.0, 1,
       {{"info", ""},
        {"error", "Initial values of 0 failed to initialize."},
        {"error", try_new}}},
      {"partial, radius 0", 2, true, 0.0, 1,
       {{"info", ""},
        {"error",
         "Partial user-specified initialization failed. Initialization of "
         "non user specified parameters between (-0, 0) failed after 1 "
         "attempts. "},
        {"error",
         " Try specifying full initial values, reducing the range of "
         "constrained values, or reparameterizing the model."}}},
      {"partial, radius 1.5", 2, true, 1.5, 100,
       {{"info", ""},
        {"error",
         "Partial user-specified initialization failed. Initialization of "
         "non user specified parameters between (-1.5, 1.5) failed after "
         "100 attempts. "},
        {"error",
         " Try specifying full initial values, reducing the range of "
         "constrained values, or reparameterizing the model."}}},
      {"no parameters", 0, false, 2.0, 1,
       {{"info", ""},
        {"error", "User-specified initialization failed."},
        {"error", try_new}}},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> names = {"a"};
    // One parameter a, a vector of num_params elements. The empty dimension list pushed for b
    // below makes b a scalar.
    std::vector<std::vector<std::size_t>> dims = {{c.num_params}};
    if (c.partial_init) {
      names.push_back("b");
      dims.push_back({});
    }
    // Drops a altogether, so the model has no parameters rather than one of size 0. The expected
    // text is the user-specified one even though no values were given.
    if (c.num_params == 0) {
      names.clear();
      dims.clear();
    }
    scripted_model model(names, dims, rejecting([](const std::vector<double>&) {
                           return true;
                         }));
    map_context init;
    if (c.partial_init)
      init.add_r("b", {0.5}, {});
    recording_logger logger;
    recording_writer writer;
    try {
      run(model, init, c.radius, logger, writer);
      ADD_FAILURE() << "initialization succeeded";
    } catch (const std::domain_error& e) {
      // The exception has a text of its own; the model's "point rejected" shows up in the log
      // alone.
      EXPECT_EQ(std::string(e.what()), "Initialization failed.");
    }
    // Each attempt ends at its value evaluation, so the evaluations count the attempts.
    EXPECT_EQ(model.num_double_evals, c.attempts);
    EXPECT_EQ(logger.entries,
              concat(repeat(error_eval_rejection("point rejected"),
                            c.attempts),
                     c.tail));
    EXPECT_TRUE(writer.lines.empty());
  }
}

// Here the density returns instead of throwing. Each row spoils either the value or the gradient
// and keeps the other finite, so the logged text can have one cause only.
TEST(Initialize, RejectsNonFiniteDensityAndGradientWithTheirOwnTexts) {
  struct rejection_case {
    const char* label;
    double lp;
    double gradient;
    // Points to a constant at namespace scope, which outlives the table.
    const entries* texts;
  };
  const rejection_case cases[] = {
      {"negative infinity", -infinity, 0.0, &log_zero_rejection},
      {"positive infinity", infinity, 0.0, &log_zero_rejection},
      {"not a number", not_a_number, 0.0, &log_zero_rejection},
      {"infinite gradient", -1.0, infinity, &gradient_rejection},
      {"NaN gradient", -1.0, not_a_number, &gradient_rejection},
  };
  for (const rejection_case& c : cases) {
    SCOPED_TRACE(c.label);
    scripted_model model(2, [&c](const std::vector<double>&, bool, bool,
                                 std::vector<double>* g, std::ostream*) {
      // A value call passes no gradient. Only the second element is set, so looking at the first
      // element alone would not find the bad one.
      if (g)
        (*g)[1] = c.gradient;
      return c.lp;
    });
    vela::io::empty_var_context init;
    recording_logger logger;
    recording_writer writer;
    // Radius 0 allows one attempt, so the log is one rejection group followed by the closing
    // lines.
    EXPECT_THROW(run(model, init, 0.0, logger, writer), std::domain_error);
    // Guards the range of three entries taken on the next line.
    ASSERT_GE(logger.entries.size(), 3u);
    EXPECT_EQ(entries(logger.entries.begin(), logger.entries.begin() + 3),
              *c.texts);
  }
}

TEST(Initialize, RejectsDomainErrorsOfRandomValuesAndTransform) {
  // A domain error while the random values are constrained, or while the
  // user's values are transformed, costs one attempt; the model's text
  // goes to info before the rejection. The user gave x but not y, so
  // random values are involved and further attempts are made.
  scripted_model model({"x", "y"}, {{1}, {}}, svc_test::std_normal);
  // Both hooks hold this by reference. Attempt 1 throws while constraining and never reaches the
  // transform, attempt 2 throws in the transform, and attempt 3 gets through.
  int attempt = 0;
  // Runs ahead of the transform in an attempt, so this is the place that counts attempts.
  model.on_write_array = [&attempt] {
    if (++attempt == 1)
      throw std::domain_error("constrain failed");
  };
  model.on_transform_inits = [&attempt](std::ostream* msgs) {
    *msgs << "transform says hi";
    if (attempt == 2)
      throw std::domain_error("transform failed");
  };
  map_context init;
  init.add_r("x", {0.5}, {1});
  recording_logger logger;
  recording_writer writer;
  const std::vector<double> x = run(model, init, 2.0, logger, writer);
  EXPECT_EQ(attempt, 3);
  EXPECT_EQ(x[0], 0.5);
  // The transform writes its text in attempts 2 and 3, yet the log holds it once: text from a
  // transform that returns normally is not logged.
  EXPECT_EQ(logger.entries,
            concat(concat(error_eval_rejection("constrain failed"),
                          {{"info", "transform says hi"}}),
                   error_eval_rejection("transform failed")));
}

// Anything other than a domain error leaves the search as it was thrown, with its own type and
// text. The log then has the unrecoverable line but no rejection group and no closing group.
TEST(Initialize, OtherExceptionsEndTheSearchAtOnceWithTheirErrorText) {
  const std::string unrecoverable
      = "Unrecoverable error evaluating the log probability at the initial "
        "value.";
  struct fatal_case {
    const char* label;
    // Installs the failing hook on a model built anew for the row.
    std::function<void(scripted_model&)> arm;
    entries logged;
  };
  const fatal_case cases[] = {
      {"random values",
       [](scripted_model& m) {
         // Fails before the transform is reached, so no model text precedes the error line.
         m.on_write_array = [] { throw std::runtime_error("boom"); };
       },
       {{"error", unrecoverable}}},
      {"transform",
       [](scripted_model& m) {
         // Text written before the throw must not get lost: it is logged at info, ahead of the
         // error.
         m.on_transform_inits = [](std::ostream* msgs) {
           *msgs << "last words";
           throw std::logic_error("boom");
         };
       },
       {{"info", "last words"}, {"error", unrecoverable}}},
  };
  for (const fatal_case& c : cases) {
    SCOPED_TRACE(c.label);
    scripted_model model({"x", "y"}, {{1}, {}}, svc_test::std_normal);
    c.arm(model);
    map_context init;
    // Leaves y out, so random values take part and are constrained along the way.
    init.add_r("x", {0.5}, {1});
    recording_logger logger;
    recording_writer writer;
    try {
      run(model, init, 2.0, logger, writer);
      ADD_FAILURE() << "no exception";
    } catch (const std::domain_error&) {
      // This handler has to stand before the one for std::exception, a base of std::domain_error,
      // or a wrong conversion would be caught there and reported only as a different text.
      ADD_FAILURE() << "a fatal error was turned into a rejection";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "boom");
    }
    EXPECT_EQ(logger.entries, c.logged);
  }
}

TEST(Initialize, FatalErrorsOfTheDensitiesPropagate) {
  // The double density: any exception but a domain error is fatal. The
  // gradient: every exception is fatal, even a domain error, and its text
  // is logged at error.
  struct density_case {
    const char* label;
    // Picks which of the two calls throws; domain then picks the type of the exception.
    bool in_gradient;
    bool domain;
    entries logged;
  };
  const density_case cases[] = {
      {"double density", false, false,
       {{"info", "said something"},
        {"error",
         "Unrecoverable error evaluating the log probability at the initial "
         "value."}}},
      {"gradient, runtime error", true, false,
       {{"info", "said something"}, {"error", "boom"}}},
      {"gradient, domain error", true, true,
       {{"info", "said something"}, {"error", "boom"}}},
  };
  for (const density_case& c : cases) {
    SCOPED_TRACE(c.label);
    scripted_model model(2, [&c](const std::vector<double>&, bool, bool,
                                 std::vector<double>* g, std::ostream* msgs) {
      // True for the call that is meant to fail: the gradient call, where g is set, if in_gradient
      // is true, and the value call otherwise. In the gradient rows the value call returns a
      // finite -1, without which the search would not go on to the gradient.
      if (c.in_gradient == (g != nullptr)) {
        *msgs << "said something";
        if (c.domain)
          throw std::domain_error("boom");
        throw std::runtime_error("boom");
      }
      return -1.0;
    });
    vela::io::empty_var_context init;
    recording_logger logger;
    recording_writer writer;
    // The text is checked inside the handler alone, so without this flag a search that threw
    // nothing would skip that check unnoticed.
    bool thrown = false;
    try {
      run(model, init, 2.0, logger, writer);
    } catch (const std::exception& e) {
      thrown = true;
      EXPECT_EQ(std::string(e.what()), "boom");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(logger.entries, c.logged);
    // The gradient rows also pass through the value density once; no row makes a second attempt.
    EXPECT_EQ(model.num_double_evals, 1);
  }
}

// The largest double is finite, but the interval from -max to max has a width of twice that, which
// overflows to infinity, so it is refused along with negative, infinite and NaN radii.
TEST(Initialize, RefusesUnusableRadiusBeforeAnyAttempt) {
  for (double r : {-1.0, infinity, not_a_number,
                   std::numeric_limits<double>::max()}) {
    SCOPED_TRACE(r);
    scripted_model model(2, svc_test::std_normal);
    map_context init;
    // Every coordinate is given, so no draw would end up in the point, yet the radius is still
    // checked.
    init.add_r("x", {0.5, 0.5}, {2});
    recording_logger logger;
    recording_writer writer;
    auto rng = vela::services::util::make_chain_rng(3u, 1u);
    // A copy taken before the call; equality afterwards shows that the refusal came before the
    // first draw.
    const auto untouched = rng;
    try {
      vela::services::util::initialize<true>(model, init, rng, r, false,
                                             logger, writer);
      ADD_FAILURE() << "accepted radius " << r;
    } catch (const std::domain_error& e) {
      // Searching backwards from position 0 can only match at the start, so a result of 0 means
      // the text begins with this prefix. The rest of the text is left unchecked.
      EXPECT_EQ(std::string(e.what()).rfind("Initialization radius is ", 0),
                0u);
    }
    EXPECT_EQ(model.num_double_evals, 0);
    EXPECT_EQ(rng, untouched);
  }
}

// A start that is accepted at once logs nothing by itself, so the entries seen with timing on are
// the timing block alone.
TEST(Initialize, TimingBlockIsLoggedOnlyWhenAsked) {
  vela::model::model_base& model = svc_test::pair3_model();
  vela::io::empty_var_context init;
  for (bool timing : {false, true}) {
    SCOPED_TRACE(timing);
    recording_logger logger;
    recording_writer writer;
    auto rng = vela::services::util::make_chain_rng(3u, 1u);
    const std::vector<double> x = vela::services::util::initialize<true>(
        model, init, rng, 2.0, timing, logger, writer);
    ASSERT_EQ(x.size(), 3u);
    for (double v : x) {
      // The draws are half-open: -2 can occur, 2 cannot.
      EXPECT_GE(v, -2.0);
      EXPECT_LT(v, 2.0);
    }
    if (!timing) {
      EXPECT_TRUE(logger.entries.empty());
      continue;
    }
    // The block is a blank line, the measured time, the projection, the closing remark and two
    // blank lines. The size is asserted because the entries are indexed below.
    ASSERT_EQ(logger.entries.size(), 6u);
    EXPECT_EQ(logger.entries[0], entry("info", ""));
    EXPECT_EQ(logger.entries[3],
              entry("info", "Adjust your expectations accordingly!"));
    EXPECT_EQ(logger.entries[4], entry("info", ""));
    EXPECT_EQ(logger.entries[5], entry("info", ""));
    std::string took = logger.entries[1].second;
    std::string would = logger.entries[2].second;
    const std::string took_head = "Gradient evaluation took ";
    const std::string would_head
        = "1000 transitions using 10 leapfrog steps per transition would "
          "take ";
    // Both heads must match before their lengths are used to cut them off.
    ASSERT_EQ(took.rfind(took_head, 0), 0u) << took;
    ASSERT_EQ(would.rfind(would_head, 0), 0u) << would;
    std::istringstream took_in(took.substr(took_head.size()));
    std::istringstream would_in(would.substr(would_head.size()));
    double dt = -1, projected = -1;
    std::string unit1, unit2;
    // Reading stops at white space, so the second unit keeps the full stop that ends its sentence.
    took_in >> dt >> unit1;
    would_in >> projected >> unit2;
    EXPECT_EQ(unit1, "seconds");
    EXPECT_EQ(unit2, "seconds.");
    EXPECT_GE(dt, 0.0);
    // dt is whole microseconds; the projection is 10000 dt.
    EXPECT_NEAR(dt * 1e6, std::round(dt * 1e6), 1e-3);
    // 1000 transitions of 10 steps make 10000 gradients, so 0.000003 seconds projects to 0.03. The
    // tolerance grows with the projection because both numbers are read back from printed text.
    EXPECT_NEAR(projected, 1e4 * dt, 1e-6 * (1 + projected));
  }
}

TEST(Initialize, JacobianFlagChoosesTheDoubleDensity) {
  // With the Jacobian term the density is -infinity, without it finite.
  scripted_model model(1, [](const std::vector<double>& x, bool propto,
                             bool jacobian, std::vector<double>* g,
                             std::ostream* msgs) {
    // Only the value call tells the two flags apart; the gradient call gives the normal density's
    // result under either flag.
    if (jacobian && g == nullptr)
      return -infinity;
    return svc_test::std_normal(x, propto, jacobian, g, msgs);
  });
  vela::io::empty_var_context init;
  recording_logger logger;
  recording_writer writer;
  auto rng = vela::services::util::make_chain_rng(3u, 1u);
  // Radius 0 gives both calls the same single point, so the template flag alone decides the
  // outcome. The generator and logger can be shared, as neither is checked.
  EXPECT_NO_THROW(vela::services::util::initialize<false>(
      model, init, rng, 0.0, false, logger, writer));
  EXPECT_THROW(vela::services::util::initialize<true>(model, init, rng, 0.0,
                                                      false, logger, writer),
               std::domain_error);
}

TEST(Initialize, UserValuesAreReadWithoutEvaluatingTheDensity) {
  // What a run checks before it starts: the user's values over zeros for
  // what they leave out, read by the model's transform alone. A domain
  // error is left to the search; any other failure is the search's fatal
  // one, with its lines.
  struct read_case {
    const char* label;
    bool give_x;
    std::function<void(scripted_model&)> arm;
    // The expected return value: true just when the user's values were given and transformed
    // without error.
    bool read;
    entries logged;
  };
  const std::string unrecoverable
      = "Unrecoverable error evaluating the log probability at the initial "
        "value.";
  const read_case cases[] = {
      {"nothing given", false, [](scripted_model&) {}, false, {}},
      {"x given, y at zero", true, [](scripted_model&) {}, true, {}},
      {"domain error",
       true,
       [](scripted_model& m) {
         // Neither this text nor the exception may surface: the row expects an empty log and a
         // plain false.
         m.on_transform_inits = [](std::ostream* msgs) {
           *msgs << "left to the search";
           throw std::domain_error("outside the support");
         };
       },
       false,
       {}},
      {"fatal error",
       true,
       [](scripted_model& m) {
         m.on_transform_inits = [](std::ostream* msgs) {
           *msgs << "last words";
           throw std::runtime_error("wrong size");
         };
       },
       false,
       {{"info", "last words"}, {"error", unrecoverable}}},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.label);
    // y is positive: its unconstrained zero is the constrained value 1.
    scripted_model model({"x", "y"}, {{1}, {}}, svc_test::std_normal);
    model.constrain = [](double u) { return std::exp(u); };
    model.unconstrain = [](double v) { return std::log(v); };
    c.arm(model);
    map_context init;
    // On the unconstrained scale this is 0.5. The omitted y is filled in as exp(0) = 1 and comes
    // back as log(1) = 0.
    if (c.give_x)
      init.add_r("x", {std::exp(0.5)}, {1});
    recording_logger logger;
    std::vector<double> point;
    bool read = false;
    bool thrown = false;
    try {
      read = vela::services::util::read_user_initial_values(model, init,
                                                            logger, point);
    } catch (const std::runtime_error& e) {
      // Only std::runtime_error is caught. A domain error is a std::logic_error, so one that
      // escaped the reader would fail the test rather than pass for the fatal case.
      thrown = true;
      EXPECT_EQ(std::string(e.what()), "wrong size");
    }
    // Only the fatal row has log entries, so a non-empty list doubles as the sign that an
    // exception is expected.
    EXPECT_EQ(thrown, !c.logged.empty());
    EXPECT_EQ(read, c.read);
    if (c.read) {
      ASSERT_EQ(point.size(), 2u);
      EXPECT_NEAR(point[0], 0.5, 1e-15);
      EXPECT_EQ(point[1], 0.0);
    }
    EXPECT_EQ(logger.entries, c.logged);
    // Neither kind of density evaluation may have run.
    EXPECT_EQ(model.num_double_evals + model.num_var_evals, 0);
  }
}
