/*
 * Checks how named values are split, looked up and validated in three kinds of context: one built
 * from parallel arrays, one that chains two others, and one that holds nothing. The array context
 * gets names, one flat list of values and a dimension list per name, and deals the values out in
 * that order. Shape checks go through validate_message, which turns the runtime_error into text so
 * that a table can compare exact messages. Constructor failures have other exception types and are
 * caught in their own tests.
 */
#include "vela/io/array_var_context.hpp"
#include "vela/io/chained_var_context.hpp"
#include "vela/io/empty_var_context.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

using vela::io::array_var_context;
using vela::io::chained_var_context;
using vela::io::empty_var_context;
using dims_t = std::vector<std::size_t>;

namespace {

// Returns the text of the runtime_error thrown by validate_dims, or an empty string when the
// declaration is accepted. Any other exception type passes through and fails the calling test.
std::string validate_message(const vela::io::var_context& context,
                             const std::string& name,
                             const std::string& base_type,
                             const dims_t& declared) {
  try {
    context.validate_dims("data initialization", name, base_type, declared);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// An integer variable is needed for the typing rules, and only the JSON and
// dump readers make them; this context holds one beside the real ones of
// an array context, through the chain.
class int_context : public empty_var_context {
 public:
  // Answers for k as well, so the integer variable can also be read as real; vals_r and dims_r
  // agree with this.
  bool contains_r(const std::string& n) const override { return n == "k"; }
  bool contains_i(const std::string& n) const override { return n == "k"; }
  std::vector<double> vals_r(const std::string& n) const override {
    return n == "k" ? std::vector<double>{4, 5} : std::vector<double>{};
  }
  std::vector<int> vals_i(const std::string& n) const override {
    return n == "k" ? std::vector<int>{4, 5} : std::vector<int>{};
  }
  dims_t dims_r(const std::string& n) const override {
    // One dimension of 2 matches the two values above. The empty list for other names is also what
    // a scalar gives, so contains_r is needed to tell an absent name from a scalar.
    return n == "k" ? dims_t{2} : dims_t{};
  }
  dims_t dims_i(const std::string& n) const override { return dims_r(n); }
  // Replaces the caller's list instead of appending. names_r stays the inherited one, which leaves
  // its list empty although contains_r accepts k.
  void names_i(std::vector<std::string>& names) const override {
    names = {"k"};
  }
};

}  // namespace

TEST(ValidateDims, ReportsEachMismatchWithItsMessage) {
  // m takes the first 2 * 3 = 6 values and the scalar s the seventh, so the list is used up
  // exactly.
  array_var_context reals({"m", "s"}, {1, 2, 3, 4, 5, 6, 7}, {{2, 3}, {}});
  int_context ints;
  chained_var_context context(reals, ints);
  struct row {
    std::string name, type;
    dims_t declared;
    std::string message;
  };
  const std::string tail = "; processing stage=data initialization; ";
  // A differing number of dimensions is reported without a position, as for (3) against (2,3).
  // With equal counts the first differing position is named, counted from 0: (2,4) against (2,3)
  // gives position 1, while (1,4), wrong in both places, gives position 0.
  std::vector<row> rows = {
      {"m", "double", {2, 3}, ""},
      {"s", "double", {}, ""},
      {"k", "double", {2}, ""},
      {"k", "int", {2}, ""},
      {"m", "int", {2, 3},
       "int variable contained non-int values" + tail
           + "variable name=m; base type=int"},
      {"q", "double", {2},
       "variable does not exist" + tail + "variable name=q; base type=double"},
      {"q", "int", {},
       "variable does not exist" + tail + "variable name=q; base type=int"},
      {"m", "double", {3},
       "mismatch in number dimensions declared and found in context" + tail
           + "variable name=m; dims declared=(3); dims found=(2,3)"},
      {"s", "double", {1},
       "mismatch in number dimensions declared and found in context" + tail
           + "variable name=s; dims declared=(1); dims found=()"},
      {"m", "double", {2, 4},
       "mismatch in dimension declared and found in context" + tail
           + "variable name=m; position=1; dims declared=(2,4); dims "
             "found=(2,3)"},
      {"m", "double", {1, 4},
       "mismatch in dimension declared and found in context" + tail
           + "variable name=m; position=0; dims declared=(1,4); dims "
             "found=(2,3)"},
  };
  for (const row& r : rows)
    EXPECT_EQ(validate_message(context, r.name, r.type, r.declared),
              r.message)
        << r.name << " " << r.type;
}

TEST(ValidateDims, ArrayContextLetsZeroSizeDeclarationsPass) {
  array_var_context context({"a"}, {1}, {{}});
  EXPECT_EQ(validate_message(context, "absent", "double", {0}), "");
  // One zero is enough: 3 * 0 = 0 values are needed, so the absent name does no harm.
  EXPECT_EQ(validate_message(context, "absent", "int", {3, 0}), "");
  // An empty dimension list declares a scalar, which needs one value, so here the name must exist.
  EXPECT_NE(validate_message(context, "absent", "double", {}), "");
  // The same declarations fail on an empty context, which has no shortcut.
  empty_var_context empty;
  EXPECT_EQ(validate_message(empty, "absent", "double", {0}),
            "variable does not exist; processing stage=data initialization; "
            "variable name=absent; base type=double");
}

TEST(ArrayVarContext, SplitsValuesByDimensionsAndIgnoresExtras) {
  // The variables take 2 + 1 + 0 = 3 values, and the fourth is left over without an error. z has a
  // zero extent: it is present but has no values.
  array_var_context context({"a", "b", "z"}, {1, 2, 3, 4}, {{2}, {}, {0}});
  EXPECT_EQ(context.vals_r("a"), (std::vector<double>{1, 2}));
  EXPECT_EQ(context.dims_r("a"), (dims_t{2}));
  EXPECT_EQ(context.vals_r("b"), (std::vector<double>{3}));
  EXPECT_EQ(context.dims_r("b"), dims_t{});
  EXPECT_TRUE(context.vals_r("z").empty());
  EXPECT_EQ(context.dims_r("z"), (dims_t{0}));
  // Values given as doubles are not offered as integers even when they are whole; the integer
  // lookups come back empty rather than throwing.
  EXPECT_FALSE(context.contains_i("a"));
  EXPECT_TRUE(context.vals_i("a").empty());
  EXPECT_TRUE(context.dims_i("a").empty());
  EXPECT_FALSE(context.contains_r("c"));
  EXPECT_TRUE(context.vals_r("c").empty());
  // The old entry shows that names_r replaces the list and does not add to it.
  std::vector<std::string> names{"stale"};
  context.names_r(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "z"}));
  context.names_i(names);
  EXPECT_TRUE(names.empty());
}

TEST(ArrayVarContext, KeepsFirstOfRepeatedName) {
  array_var_context context({"a", "a"}, {1, 2}, {{}, {}});
  EXPECT_EQ(context.vals_r("a"), (std::vector<double>{1}));
}

TEST(ArrayVarContext, ReadsComplexValuesAsConsecutivePairs) {
  // Neighbouring values become real and imaginary part, so 1, 2, 3, 4 gives 1+2i and 3+4i. Of
  // three values the last has no partner and is dropped.
  array_var_context context({"four", "three"}, {1, 2, 3, 4, 1, 2, 3},
                            {{4}, {3}});
  EXPECT_EQ(context.vals_c("four"),
            (std::vector<std::complex<double>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(context.vals_c("three"),
            (std::vector<std::complex<double>>{{1, 2}}));
  EXPECT_TRUE(context.vals_c("absent").empty());
}

TEST(ArrayVarContext, RejectsListsThatDoNotMatch) {
  struct row {
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<dims_t> dims;
    std::string message;
  };
  // The message gives the count asked for, then the limit. First, two dimension lists meet one
  // name; next, 2 * 2 = 4 values are needed and 3 are given. In the last row 2^63 * 2 would wrap
  // to 0 in 64 bits and seem to fit, so the count is held at the largest 64-bit value.
  std::vector<row> rows = {
      {{"a"}, {1, 2}, {{}, {}},
       "validate_dims: array_var_context is 2, but must be less than or "
       "equal to 1.000000"},
      {{"a"}, {1, 2, 3}, {{2, 2}},
       "validate_dims: array_var_context is 4, but must be less than or "
       "equal to 3.000000"},
      // A product that would wrap round to a small count.
      {{"a"}, {1}, {{std::size_t(1) << 63, 2}},
       "validate_dims: array_var_context is 18446744073709551615, but must "
       "be less than or equal to 1.000000"},
  };
  for (const row& r : rows) {
    try {
      array_var_context context(r.names, r.values, r.dims);
      ADD_FAILURE() << r.message;
    } catch (const std::domain_error& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}

TEST(ArrayVarContext, RejectsNamesWithoutDimensionList) {
  try {
    // The values would suffice for three scalars, so the missing third list is the only mismatch.
    // It raises invalid_argument, not the domain_error of the table above.
    array_var_context context({"a", "b", "c"}, {1, 2, 3}, {{}, {}});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "array_var_context: names (3) and dims (2) must match in size");
  }
}

TEST(ChainedVarContext, FirstContextWins) {
  array_var_context first({"a", "both"}, {1, 2}, {{}, {}});
  // The value 3 of the hidden name still takes its place in the list, which leaves 4 and 5 for b.
  array_var_context second({"both", "b"}, {3, 4, 5}, {{}, {2}});
  chained_var_context chain(first, second);
  EXPECT_EQ(chain.vals_r("both"), (std::vector<double>{2}));
  EXPECT_EQ(chain.vals_r("b"), (std::vector<double>{4, 5}));
  EXPECT_EQ(chain.dims_r("b"), (dims_t{2}));
  EXPECT_EQ(chain.vals_c("b"), (std::vector<std::complex<double>>{{4, 5}}));
  EXPECT_TRUE(chain.contains_r("a"));
  EXPECT_FALSE(chain.contains_r("c"));
  std::vector<std::string> names;
  chain.names_r(names);
  // The two lists are joined and repeats are kept, so the shared name shows twice. The second
  // context lists b before both, in alphabetical order and not as given.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "both", "b", "both"}));
}

TEST(ChainedVarContext, IntegerLookupsFollowTheirOwnPresenceTest) {
  // "k" is real in the first context and integer in the second: vals_i
  // asks contains_i and so reads the second, dims_i asks contains_r and so
  // reads the first's empty answer.
  array_var_context first({"k"}, {9}, {{}});
  int_context second;
  chained_var_context chain(first, second);
  EXPECT_TRUE(chain.contains_i("k"));
  EXPECT_EQ(chain.vals_i("k"), (std::vector<int>{4, 5}));
  EXPECT_TRUE(chain.dims_i("k").empty());
  // The first context has a real k, so its 9 hides the 4 and 5 that the second would return as
  // reals.
  EXPECT_EQ(chain.vals_r("k"), (std::vector<double>{9}));
  std::vector<std::string> names;
  chain.names_i(names);
  EXPECT_EQ(names, (std::vector<std::string>{"k"}));
}

TEST(EmptyVarContext, HoldsNothing) {
  empty_var_context empty;
  std::vector<std::string> names{"x"};
  empty.names_r(names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(empty.contains_r("x"));
  EXPECT_FALSE(empty.contains_i("x"));
  EXPECT_TRUE(empty.vals_r("x").empty());
  EXPECT_TRUE(empty.dims_r("x").empty());
}
