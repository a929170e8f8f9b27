#include "data/svc_test_models.hpp"

#include "vela/services/util/random_var_context.hpp"

#include <boost/random/uniform_real_distribution.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using svc_test::scripted_model;

// A constant density is enough, since the tests look at draws and constrained values and not at
// the density.
double zero_lp(const std::vector<double>&, bool, bool, std::vector<double>*,
               std::ostream*) {
  return 0.0;
}

/** Parameters a (scalar), b (2 x 2), c (3), e (3 x 0): eight coordinates.
    Constrained values are exp of the unconstrained ones, so the split by
    parameter is visible. */
scripted_model mixed_model() {
  // In flat order a takes coordinate 0, b takes 1 to 4, c takes 5 to 7, and e takes none because 3
  // x 0 is empty: 1 + 4 + 3 + 0 = 8.
  scripted_model m({"a", "b", "c", "e"}, {{}, {2, 2}, {3}, {3, 0}}, zero_lp);
  m.constrain = [](double u) { return std::exp(u); };
  return m;
}

}  // namespace

TEST(RandomVarContext, ZeroStartDrawsNothingAndConstrainsZero) {
  scripted_model model = mixed_model();
  boost::random::mixmax rng(0u, 1u, 42u, 1u);
  // The copy has to be taken before the context is built; equality at the end then means that no
  // draw was made.
  boost::random::mixmax untouched(rng);
  vela::io::random_var_context context(model, rng, 2.0, true);
  EXPECT_EQ(context.unconstrained_values(), std::vector<double>(8, 0.0));
  // exp(0) = 1, so ones here and zeros above show that vals_r answers on the constrained scale
  // while unconstrained_values does not.
  EXPECT_EQ(context.vals_r("b"), std::vector<double>(4, 1.0));
  EXPECT_EQ(rng, untouched);
}

// Three generators start in the same state: two feed contexts and the third is drawn from by hand.
// This pins both the values and their repeatability.
TEST(RandomVarContext, DrawsOneUniformPerCoordinateInCoordinateOrder) {
  scripted_model model(3, zero_lp);
  boost::random::mixmax rng(0u, 1u, 42u, 1u);
  boost::random::mixmax reference(rng);
  boost::random::mixmax twin(rng);
  vela::io::random_var_context context(model, rng, 2.0, false);
  vela::io::random_var_context same(model, twin, 2.0, false);

  const std::vector<double> drawn = context.unconstrained_values();
  boost::random::uniform_real_distribution<double> unif(-2.0, 2.0);
  ASSERT_EQ(drawn.size(), 3u);
  for (double v : drawn) {
    EXPECT_GE(v, -2.0);
    EXPECT_LT(v, 2.0);
    // Exact equality holds only if the context uses the same distribution and bounds and visits
    // the coordinates in this order.
    EXPECT_EQ(v, unif(reference));
  }
  // After three draws by hand the states agree, so the context made no further draws.
  EXPECT_EQ(rng, reference);
  EXPECT_EQ(same.unconstrained_values(), drawn);
  EXPECT_EQ(context.vals_r("x"), drawn);
}

TEST(RandomVarContext, AnswersQueriesPerParameterInDeclarationOrder) {
  scripted_model model = mixed_model();
  boost::random::mixmax rng(0u, 1u, 7u, 1u);
  vela::io::random_var_context context(model, rng, 1.5, false);
  const std::vector<double> u = context.unconstrained_values();
  ASSERT_EQ(u.size(), 8u);

  EXPECT_EQ(context.vals_r("a"), std::vector<double>{std::exp(u[0])});
  EXPECT_EQ(context.vals_r("b"),
            (std::vector<double>{std::exp(u[1]), std::exp(u[2]),
                                 std::exp(u[3]), std::exp(u[4])}));
  EXPECT_EQ(context.vals_r("c").size(), 3u);
  // c starts at coordinate 5, so its third value comes from u[7].
  EXPECT_EQ(context.vals_r("c")[2], std::exp(u[7]));
  EXPECT_TRUE(context.vals_r("e").empty());
  // e has no values but is still known, which sets it apart from an unknown name; vals_r returns
  // an empty vector for both.
  EXPECT_TRUE(context.contains_r("e"));

  // A scalar has no dimensions, so its answer looks like that for an unknown name; contains_r
  // tells the two apart.
  EXPECT_TRUE(context.dims_r("a").empty());
  EXPECT_EQ(context.dims_r("b"), (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(context.dims_r("e"), (std::vector<std::size_t>{3, 0}));

  // Four values make two complex numbers, three make one.
  const auto b = context.vals_c("b");
  // Neighbouring values pair up as real and imaginary part: b[0] comes from u[1] and u[2], b[1]
  // from u[3] and u[4]. For c the third value has no partner and is left out.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1], std::complex<double>(std::exp(u[3]), std::exp(u[4])));
  EXPECT_EQ(context.vals_c("c").size(), 1u);

  // The stale entry shows that names_r replaces the list instead of appending. names_i then
  // empties it, as there are no integer variables.
  std::vector<std::string> names = {"stale"};
  context.names_r(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "e"}));
  context.names_i(names);
  EXPECT_TRUE(names.empty());

  // Names match whole parameters exactly, so an element name such as b.1 or a different case finds
  // nothing, and the queries return empty results instead of throwing.
  for (const std::string name : {"x", "b.1", "", "A"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(context.contains_r(name));
    EXPECT_TRUE(context.vals_r(name).empty());
    EXPECT_TRUE(context.vals_c(name).empty());
    EXPECT_TRUE(context.dims_r(name).empty());
  }
  EXPECT_FALSE(context.contains_i("a"));
  EXPECT_TRUE(context.vals_i("a").empty());
  EXPECT_TRUE(context.dims_i("a").empty());

  EXPECT_NO_THROW(context.validate_dims("parameter initialization", "b",
                                        "double", {2, 2}));
  // The shape must agree and not merely the count: {4} has as many values as {2, 2} and is still
  // refused.
  EXPECT_THROW(context.validate_dims("parameter initialization", "b",
                                     "double", {4}),
               std::runtime_error);
}

TEST(RandomVarContext, ModelWithoutParametersHoldsNothing) {
  scripted_model model({}, {}, zero_lp);
  boost::random::mixmax rng(0u, 1u, 7u, 1u);
  boost::random::mixmax untouched(rng);
  vela::io::random_var_context context(model, rng, 2.0, false);
  std::vector<std::string> names = {"stale"};
  context.names_r(names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(context.contains_r("x"));
  EXPECT_TRUE(context.unconstrained_values().empty());
  EXPECT_EQ(rng, untouched);
}

// theta is unconstrained, so its constrained values equal the drawn ones exactly.
TEST(RandomVarContext, PairModelHoldsThetaAsDrawn) {
  vela::model::model_base& model = svc_test::pair3_model();
  boost::random::mixmax rng(0u, 1u, 3u, 1u);
  vela::io::random_var_context context(model, rng, 2.0, false);
  std::vector<std::string> names;
  context.names_r(names);
  EXPECT_EQ(names, std::vector<std::string>{"theta"});
  EXPECT_EQ(context.dims_r("theta"), std::vector<std::size_t>{3});
  EXPECT_EQ(context.vals_r("theta"), context.unconstrained_values());
}

TEST(RandomVarContext, RefusesRadiusThatCannotBeDrawnFrom) {
  // Each of these would make the uniform draw loop for ever. The message
  // gives the radius and the bound as the shortest texts that read back
  // as them, so the next double above the bound does not read as it.
  const double max = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> radii[] = {
      {-1.0, "-1"},
      {0.0, "0"},
      {-0.0, "-0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {1e308, "1e+308"},
      {max, "1.7976931348623157e+308"},
      {std::nextafter(max / 2, max), "8.98846567431158e+307"}};
  scripted_model model(2, zero_lp);
  for (const auto& [r, text] : radii) {
    SCOPED_TRACE(text);
    boost::random::mixmax rng(0u, 1u, 3u, 1u);
    boost::random::mixmax untouched(rng);
    try {
      vela::io::random_var_context context(model, rng, r, false);
      ADD_FAILURE() << "accepted radius " << r;
    } catch (const std::domain_error& e) {
      EXPECT_EQ(e.what(),
                "Initialization radius is " + std::string(text)
                    + ", but must be greater than 0 and at most "
                      "8.988465674311579e+307, half the largest finite "
                      "number, so that the width of (-R, R) is finite (0 "
                      "starts every parameter at unconstrained zero).");
    }
    EXPECT_EQ(rng, untouched);
  }
  // The largest usable radius: 2R is still finite.
  boost::random::mixmax rng(0u, 1u, 3u, 1u);
  vela::io::random_var_context widest(model, rng, max / 2, false);
  for (double v : widest.unconstrained_values()) {
    EXPECT_GE(v, -max / 2);
    EXPECT_LT(v, max / 2);
  }
}

TEST(RandomVarContext, PassesModelExceptionsUnchanged) {
  scripted_model model(2, zero_lp);
  // The hook throws while the constructor is constraining the draws. The exception must come out
  // with its type and text intact, not wrapped or replaced.
  model.on_write_array = [] { throw std::domain_error("cannot constrain"); };
  boost::random::mixmax rng(0u, 1u, 3u, 1u);
  try {
    vela::io::random_var_context context(model, rng, 2.0, false);
    FAIL() << "expected a domain error";
  } catch (const std::domain_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot constrain");
  }
}
