// Construction of the compiled pair model: data checks with located
// messages, names, dimensions and compile information.

#include "tests/model/test_pair_model_context.hpp"
#include "vela/json/json_data.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

using pair_model_test::test_context;
using pair_model_test::two_dim_data;

namespace {

using pair_model_test::make_model;

// A row spoils data that are otherwise valid, so the failure can be traced to one statement, and
// gives the exact type and full text expected.
struct bad_data_case {
  const char* label;
  // Changes the data set in place before the model is built from it.
  std::function<void(test_context&)> spoil;
  std::type_index type;
  std::string message;
};

}  // namespace

TEST(PairModelData, BadDataFailsWithTheLocatedMessageOfItsStatement) {
  // Positions count differently in the two kinds of message: the position of a mismatched
  // dimension starts at 0, while elements in value checks start at 1, so a bad second element of y
  // is reported as y[2]. Scales are printed to six significant digits; 2^512 appears as
  // 1.34078e+154, and its square 2^1024 overflows.
  const std::vector<bad_data_case> cases = {
      {"negative D with the vectors absent",
       [](test_context& c) {
         // With the vectors gone as well, looking up y before checking its size would report a
         // missing variable. The expected text shows that the size is checked first.
         c.integer("D", -1).erase("y").erase("prior_mean").erase(
             "prior_std").erase("y_std");
       },
       typeid(std::invalid_argument),
       "Exception: Found negative dimension size in variable declaration; "
       "variable=y; dimension size expression=D; expression value=-1 (in "
       "'pair_demo.vela', line 4, column 11 to column 12)"},
      {"missing N", [](test_context& c) { c.erase("N"); },
       typeid(std::runtime_error),
       "Exception: variable does not exist; processing stage=data "
       "initialization; variable name=N; base type=int (in 'pair_demo.vela', "
       "line 2, column 4 to column 10)"},
      {"D given as a real", [](test_context& c) { c.erase("D").real("D", {2.0}, {}); },
       typeid(std::runtime_error),
       "Exception: int variable contained non-int values; processing "
       "stage=data initialization; variable name=D; base type=int (in "
       "'pair_demo.vela', line 3, column 4 to column 10)"},
      {"y one element too long",
       [](test_context& c) { c.vec("y", {1.0, 2.0, 3.0}); },
       typeid(std::runtime_error),
       "Exception: mismatch in dimension declared and found in context; "
       "processing stage=data initialization; variable name=y; position=0; "
       "dims declared=(2); dims found=(3) (in 'pair_demo.vela', line 4, "
       "column 4 to column 16)"},
      {"prior_mean given as a matrix",
       [](test_context& c) {
         // A 2 by 1 matrix holds the right number of values, but the number of dimensions is
         // compared too, so it is refused.
         c.real("prior_mean", {0.0, 1.0}, {2, 1});
       },
       typeid(std::runtime_error),
       "Exception: mismatch in number dimensions declared and found in "
       "context; processing stage=data initialization; variable "
       "name=prior_mean; dims declared=(2); dims found=(2,1) (in "
       "'pair_demo.vela', line 5, column 4 to column 25)"},
      {"missing prior_std", [](test_context& c) { c.erase("prior_std"); },
       typeid(std::runtime_error),
       "Exception: variable does not exist; processing stage=data "
       "initialization; variable name=prior_std; base type=double (in "
       "'pair_demo.vela', line 6, column 4 to column 24)"},
      {"y_std too short", [](test_context& c) { c.vec("y_std", {1.0}); },
       typeid(std::runtime_error),
       "Exception: mismatch in dimension declared and found in context; "
       "processing stage=data initialization; variable name=y_std; "
       "position=0; dims declared=(2); dims found=(1) (in 'pair_demo.vela', "
       "line 7, column 4 to column 20)"},
      // A y or prior_mean that is not finite: every evaluation would fail
      // or be NaN.
      {"infinite y", [](test_context& c) { c.vec("y", {1.0, -HUGE_VAL}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: y[2] is "
       "-inf, but must be finite! (in 'pair_demo.vela', line 4, column 4 to "
       "column 16)"},
      {"NaN prior_mean",
       [](test_context& c) { c.vec("prior_mean", {std::nan(""), 1.0}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: prior_mean[1] "
       "is nan, but must be finite! (in 'pair_demo.vela', line 5, column 4 "
       "to column 25)"},
      // A variance that is not a finite normal double: the density would
      // drop the quadratic term (subnormal), fail at every point (zero,
      // NaN, infinite), so the data are refused at their declaration.
      {"prior_std whose square is subnormal",
       [](test_context& c) { c.vec("prior_std", {1.0, 1e-160}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: prior_std[2] "
       "is 1e-160, but must be a scale whose square is a finite normal "
       "double, of magnitude between about 1.5e-154 and 1.3e+154! (in "
       "'pair_demo.vela', line 6, column 4 to column 24)"},
      {"prior_std just below the square root of the smallest normal",
       [](test_context& c) {
         // The square of 2^-511 is 2^-1022, the smallest normal double. The next double towards
         // zero has a subnormal square and is the largest positive scale refused at this end.
         c.vec("prior_std", {std::nextafter(std::ldexp(1.0, -511), 0.0), 1.0});
       },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: prior_std[1] "
       "is 1.49167e-154, but must be a scale whose square is a finite normal "
       "double, of magnitude between about 1.5e-154 and 1.3e+154! (in "
       "'pair_demo.vela', line 6, column 4 to column 24)"},
      {"NaN prior_std",
       [](test_context& c) { c.vec("prior_std", {std::nan(""), 1.0}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: prior_std[1] "
       "is nan, but must be a scale whose square is a finite normal double, "
       "of magnitude between about 1.5e-154 and 1.3e+154! (in "
       "'pair_demo.vela', line 6, column 4 to column 24)"},
      {"zero y_std",
       [](test_context& c) { c.vec("y_std", {1.0, -0.0}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: y_std[2] is "
       "-0, but must be a scale whose square is a finite normal double, of "
       "magnitude between about 1.5e-154 and 1.3e+154! (in 'pair_demo.vela', "
       "line 7, column 4 to column 20)"},
      {"y_std whose square overflows",
       [](test_context& c) { c.vec("y_std", {-std::ldexp(1.0, 512), 1.0}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: y_std[1] is "
       "-1.34078e+154, but must be a scale whose square is a finite normal double, "
       "of magnitude between about 1.5e-154 and 1.3e+154! (in "
       "'pair_demo.vela', line 7, column 4 to column 20)"},
      {"infinite y_std",
       [](test_context& c) { c.vec("y_std", {1.0, HUGE_VAL}); },
       typeid(std::domain_error),
       "Exception: pair_demo_model_namespace::pair_demo_model: y_std[2] is "
       "inf, but must be a scale whose square is a finite normal double, of "
       "magnitude between about 1.5e-154 and 1.3e+154! (in 'pair_demo.vela', "
       "line 7, column 4 to column 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken anew for each row, so one row's changes don't carry over to the next.
    test_context data = two_dim_data();
    c.spoil(data);
    try {
      make_model(data);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      // Comparing the dynamic type is stricter than catching: invalid_argument and domain_error
      // share the base logic_error, and a handler for that base would not tell them apart.
      EXPECT_EQ(std::type_index(typeid(e)), c.type);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(PairModelData, AcceptsAnyNAndScalesOfEitherSignUpToTheNormalRange) {
  // N is never checked. A scale enters only through its square, so its
  // sign does not matter; the range ends where the square stops being a
  // normal double: (2^-511)^2 is the smallest normal, and the double just
  // below 2^512 squares to the double just below the largest, while 2^512
  // squares to infinity.
  test_context data = two_dim_data();
  // Together with largest this marks the two ends of the accepted range; the table above holds the
  // nearest refused values, one double below this one and 2^512 at the other end.
  const double smallest = std::ldexp(1.0, -511);
  const double largest = std::nextafter(std::ldexp(1.0, 512), 0.0);
  // Checks the test's own premise: if this square overflowed, the model would be right to refuse
  // the data.
  ASSERT_TRUE(std::isfinite(largest * largest));
  // Each end of the range is used once with either sign across the two vectors, so the sign can't
  // decide the outcome.
  data.integer("N", -7).vec("prior_std", {smallest, -largest});
  data.vec("y_std", {-smallest, largest});
  EXPECT_NO_THROW(make_model(data));
}

// Zero is the edge of the size check: -1 is refused, while 0 must build a model that can still
// answer questions about its names and dimensions.
TEST(PairModelData, ZeroDimensionBuildsAnEmptyModel) {
  test_context data;
  data.integer("N", 0).integer("D", 0);
  for (const char* name : {"y", "prior_mean", "prior_std", "y_std"})
    data.vec(name, {});
  auto model = make_model(data);
  EXPECT_EQ(model->num_unconstrained_params(), 0u);
  std::vector<std::vector<std::size_t>> dims;
  model->get_dims(dims, true, true);
  // The parameter is still listed, with a dimension of 0; it is the element names below that
  // vanish.
  EXPECT_EQ(dims, (std::vector<std::vector<std::size_t>>{{0}}));
  std::vector<std::string> names;
  // Both calls append to the same list, so one check for emptiness covers them.
  model->constrained_param_names(names, true, true);
  model->unconstrained_param_names(names, true, true);
  EXPECT_TRUE(names.empty());
}

TEST(PairModelNames, ReportsNamesDimensionsAndCompileInfo) {
  auto model = make_model(two_dim_data());
  EXPECT_EQ(model->model_name(), "pair_demo_model");
  EXPECT_EQ(model->model_compile_info(),
            (std::vector<std::string>{
                "velac_version = vudar3 v2.36.0",
                "velacflags = --filename-in-msg=pair_demo.vela"}));
  EXPECT_EQ(model->num_unconstrained_params(), 2u);

  // get_param_names and get_dims replace the contents; the flags add
  // nothing, as the model has no transformed parameters or generated
  // quantities.
  std::vector<std::string> params{"stale"};
  // The list starts with a stale entry, which must be gone afterwards.
  model->get_param_names(params, true, true);
  EXPECT_EQ(params, std::vector<std::string>{"theta"});
  std::vector<std::vector<std::size_t>> dims{{9, 9}};
  model->get_dims(dims, false, true);
  EXPECT_EQ(dims, (std::vector<std::vector<std::size_t>>{{2}}));

  // The flat-name operations append.
  std::vector<std::string> flat;
  // The two calls use opposite flags on one list. Four names in the result show both that the
  // second call appended and that the flags changed nothing. Element numbers start at 1.
  model->constrained_param_names(flat, true, true);
  model->constrained_param_names(flat, false, false);
  EXPECT_EQ(flat, (std::vector<std::string>{"theta.1", "theta.2", "theta.1",
                                            "theta.2"}));
  // The entry already present must survive at the front, unlike in get_param_names.
  std::vector<std::string> unc{"x"};
  model->unconstrained_param_names(unc, true, false);
  EXPECT_EQ(unc, (std::vector<std::string>{"x", "theta.1", "theta.2"}));
}

// Only construction is exercised here: building the model must not register any profile entry.
TEST(PairModelUnit, ProfileMapStaysEmpty) {
  auto model = make_model(two_dim_data());
  EXPECT_TRUE(get_vela_profile_data().empty());
}

// Ties the bundled data file to a density value worked out by hand, so a change to the file's
// numbers shows up here as well as a change to the model.
TEST(PairModelUnit, BundledExampleDataBuildsTheTwoDimensionalModel) {
  std::ifstream in(std::string(VELA_SOURCE_DIR) +
                   "/models/pair_demo/example.json");
  // Stops here if the file can't be opened, before the reader gets a stream with nothing in it.
  ASSERT_TRUE(in.good());
  const vela::json::json_data data(in);
  // new_model hands back a reference, and the smart pointer takes over the object behind it, so it
  // is deleted when the test ends.
  auto model = std::unique_ptr<vela::model::model_base>(
      &new_model(data, 0, nullptr));
  // Asserted because the vector built below has exactly two elements.
  ASSERT_EQ(model->num_unconstrained_params(), 2u);
  // At theta = 0: four normalising constants -log(2 pi)/2, the prior's
  // scales -log 2 - log 0.5, and half the quadratic parts: prior
  // 0^2/4 + 1^2/0.25, likelihood 1^2/1 + 0.5^2/1.
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(2);
  // The two log scales cancel, as log 2 + log 0.5 = 0. What remains is -2 log(2 pi), about
  // -3.6758, minus half of 4 + 1.25, which is 2.625, so the expected value is about -6.3008.
  EXPECT_NEAR(model->log_prob(theta, nullptr),
              -std::log(2.0 * 3.14159265358979323846) * 2.0 - std::log(2.0) -
                  std::log(0.5) - 0.5 * (4.0 + 1.25),
              1e-14);
}
