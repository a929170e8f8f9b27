/*
 * Checks the reader of R dump text by giving it small strings and comparing the values, dimensions
 * and names it hands back, or the exact wording of its exception. Most tests go through two
 * helpers: one builds a reader from a string, the other turns a refusal into its message. Tables
 * of rows hold the cases, and the source text is printed with a failing row. Two tests open a data
 * file instead, under VELA_TEST_DATA_DIR, which the build must define as a string literal because
 * it is joined to the file name at compile time. The tests share no mutable state, so they can run
 * in any order.
 */
#include "vela/io/dump.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using vela::io::dump;
using dims_t = std::vector<std::size_t>;

namespace {

// The stream is local and is gone when the caller gets the result, so the callers count on the
// constructor having read everything it needs.
dump read(const std::string& text) {
  std::stringstream in(text);
  return dump(in);
}

// Catches std::invalid_argument alone; an exception of another type escapes and fails the calling
// test. Accepted text gives "no error", which then shows up as the actual value in the failed
// comparison.
std::string error_of(const std::string& text) {
  try {
    read(text);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no error";
}

const double inf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Dump, TypesValuesAsIntegerOrReal) {
  // Empty dims mean a scalar, while {1} is a vector of one element: "N <- 3" has no dimensions but
  // "y <- c(5)" has one of extent 1.
  struct row {
    std::string text;
    bool is_int;
    std::vector<double> values;
    dims_t dims;
  };
  // One real element makes the whole variable real, so c(1, 2.0, 3) is not integer although its
  // values are whole. A vector without elements counts as integer even when written double(), but
  // double(2) is two real zeros. Ranges may run downwards: .Dim = 2:0 means extents 2, 1, 0, whose
  // product 0 agrees with integer(0).
  std::vector<row> rows = {
      {"N <- 3", true, {3}, {}},
      {"x <- 3.0", false, {3}, {}},
      {"x <- -Inf", false, {-inf}, {}},
      {"x <- Infinity", false, {inf}, {}},
      {"x <- +7", true, {7}, {}},
      {"n <- 5L", true, {5}, {}},
      {"y <- c(1, 2, 3)", true, {1, 2, 3}, {3}},
      {"y <- c(1, 2.0, 3)", false, {1, 2, 3}, {3}},
      {"y <- c(1, Inf)", false, {1, inf}, {2}},
      {"y <- c(1e0, 2)", false, {1, 2}, {2}},
      {"y <- c(5)", true, {5}, {1}},
      {"d <- c(2L, -3L)", true, {2, -3}, {2}},
      {"s <- 3:1", true, {3, 2, 1}, {3}},
      {"s <- -1:1", true, {-1, 0, 1}, {3}},
      {"z <- integer(0)", true, {}, {0}},
      {"z <- double()", true, {}, {0}},
      {"z <- c()", true, {}, {0}},
      {"z <- double(2)", false, {0, 0}, {2}},
      {"z <- integer(3)", true, {0, 0, 0}, {3}},
      {"m <- structure(c(1, 2, 3, 4, 5, 6), .Dim = c(2, 3))", true,
       {1, 2, 3, 4, 5, 6}, {2, 3}},
      {"m <- structure(c(1.5, 2, 3, 4, 5, 6), .Dim = 2:3)", false,
       {1.5, 2, 3, 4, 5, 6}, {2, 3}},
      {"m <- structure(1:6, .Dim = 3:1)", true, {1, 2, 3, 4, 5, 6},
       {3, 2, 1}},
      {"m <- structure(integer(0), .Dim = 2:0)", true, {}, {2, 1, 0}},
      {"m <- structure(c(1, 2, 3, 4, 5, 6), .Dim = c(2L, 3L))", true,
       {1, 2, 3, 4, 5, 6}, {2, 3}},
      {"m <- structure(double(4), .Dim = c(2, 2))", false, {0, 0, 0, 0},
       {2, 2}},
      // R 4 writes "dim =", with a lone extent for one dimension.
      {"m <- structure(-1:4, dim = 2:3)", true, {-1, 0, 1, 2, 3, 4}, {2, 3}},
      {"m <- structure(c(1.5, 2, 3), dim = 3L)", false, {1.5, 2, 3}, {3}},
      {"y <-\n  c(1,\n 2)", true, {1, 2}, {2}},
      {"m <- struc ture(c(1), .Dim = c(1))", true, {1}, {1}},
  };
  for (const row& r : rows) {
    dump data = read(r.text);
    std::vector<std::string> names;
    data.names_r(names);
    std::vector<std::string> int_names;
    data.names_i(int_names);
    // Each text assigns one variable, and it must be listed under one type only, so the two lists
    // together hold one name.
    ASSERT_EQ(names.size() + int_names.size(), 1u) << r.text;
    std::string name = r.is_int ? int_names[0] : names[0];
    EXPECT_EQ(data.contains_i(name), r.is_int) << r.text;
    // Integer variables can also be fetched as doubles, which lets one column of expected values
    // serve both types.
    EXPECT_EQ(data.vals_r(name), r.values) << r.text;
    EXPECT_EQ(data.dims_r(name), r.dims) << r.text;
  }
}

TEST(Dump, ReadsNotANumberInAnyCase) {
  dump data = read("x <- nan\ny <- c(1, NaN)\nz <- -NAN");
  // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
  EXPECT_TRUE(std::isnan(data.vals_r("x")[0]));
  EXPECT_EQ(data.vals_r("y")[0], 1.0);
  EXPECT_TRUE(std::isnan(data.vals_r("y")[1]));
  EXPECT_TRUE(std::isnan(data.vals_r("z")[0]));
}

TEST(Dump, ReportsMalformedValuesWithVariableName) {
  struct row {
    std::string text, message;
  };
  // Two blanks in a row in a message enclose an empty value, as when a value is missing or starts
  // with a letter that begins no number. 3000000000 is above the int maximum of 2147483647 and is
  // refused, not turned into a real. Underflow counts as out of range just like overflow, and the
  // message for -1e999 quotes the number without its sign.
  std::vector<row> rows = {
      {"x <- inf", "data x value  beyond int range"},
      {"x <- i5", "data x value  beyond int range"},
      {"x <- d7", "data x value  beyond int range"},
      {"x <- I3", "data x value  beyond int range"},
      {"x <- c(1,)", "data x value  beyond int range"},
      {"x <-", "data x value  beyond int range"},
      {"d <- c(1.5, 2L)", "data d syntax error"},
      {"s <- 1.5:3", "data s syntax error"},
      {"s <- 1:2.5", "data s syntax error"},
      {"x <- c(1 2)", "data x syntax error"},
      {"x <- c 1", "data x syntax error"},
      {"z <- integer(3L)", "data z syntax error"},
      {"z <- integer 3", "data z syntax error"},
      {"m <- structure(c(1), .Dim = c(1)", "data m syntax error"},
      {"m <- structure(c(1), Dim = c(1))", "data m syntax error"},
      {"k <- 3000000000", "data k value 3000000000 beyond int range"},
      {"r <- 1e999", "data r value 1e999 beyond numeric range"},
      {"r <- 1e-400", "data r value 1e-400 beyond numeric range"},
      {"r <- -1e999", "data r value 1e999 beyond numeric range"},
      {"m <- structure(c(1), .Dim = c(123456789012345678901234567890))",
       "data m value 123456789012345678901234567890 beyond array dimension "
       "range"},
  };
  for (const row& r : rows)
    EXPECT_EQ(error_of(r.text), r.message) << r.text;
}

TEST(Dump, RejectsStructureWhoseValuesMismatchDims) {
  struct row {
    std::string text, message;
  };
  // The number of values must equal the product of the extents: 2 x 3 asks for 6, so both 5 and 7
  // values are refused. The message shows a short range expanded, (2,1,0) for 2:0, but the huge
  // one as written; expanding it would take 100000000000 extents, about 800 GB at 8 bytes each.
  std::vector<row> rows = {
      {"m <- structure(c(1, 2, 3, 4, 5), .Dim = c(2, 3))",
       "data m structure has 5 values, which do not match its dimensions "
       "(2,3)"},
      {"m <- structure(1:7, .Dim = 2:3)",
       "data m structure has 7 values, which do not match its dimensions "
       "(2,3)"},
      {"m <- structure(c(1), .Dim = 2:0)",
       "data m structure has 1 values, which do not match its dimensions "
       "(2,1,0)"},
      // The product wraps round to 0 in 64 bits.
      {"m <- structure(integer(0), .Dim = c(4294967296, 4294967296))",
       "data m structure has 0 values, which do not match its dimensions "
       "(4294967296,4294967296)"},
      // Refused before the range is expanded.
      {"m <- structure(c(1), .Dim = 1:100000000000)",
       "data m structure has 1 values, which do not match its dimensions "
       "(1:100000000000)"},
  };
  for (const row& r : rows)
    EXPECT_EQ(error_of(r.text), r.message) << r.text;
}

TEST(Dump, ReadsToTheEndSkippingComments) {
  // A comment may also sit inside c( ... ), and the last one ends with the text instead of a
  // newline. The second assignment to a must win, hence 3 below.
  dump data = read(
      "# written by hand\na <- 1 # the first\nb <- c(1, # split\n 2)\n"
      "#\n# correction after a comment\na <- 3\n# last line, no newline");
  EXPECT_EQ(data.vals_i("a"), (std::vector<int>{3}));
  EXPECT_EQ(data.vals_i("b"), (std::vector<int>{1, 2}));
  // Asking for an unknown name gives an empty vector and no exception, which is how an input
  // without assignments is recognised here.
  EXPECT_EQ(read("").vals_r("a"), std::vector<double>());
  EXPECT_EQ(read("  \n# only a comment\n").vals_r("a"),
            std::vector<double>());
  std::vector<std::string> names;
  // Neither a newline nor a semicolon is needed between two assignments.
  read("a <- 1 b <- 2").names_i(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// R's statement separator: one ";" after a statement, on its line.
TEST(Dump, ReadsSemicolonEndingAStatementOnItsLine) {
  // Every text assigns 1 to a and the values 2, 3 to b, so the same three checks fit all of them.
  // The variations are in what surrounds the semicolon: blanks, a tab, CRLF, a comment, or the end
  // of the text.
  const std::vector<std::string> texts = {
      "a <- 1; b <- c(2, 3)",
      "a <- 1;b <- c(2, 3);",
      "a <- 1 ;b <- 2:3 ;",
      "a <- 1 \t;\nb <- c(2, 3) ;\n",
      "a <- 1;\r\nb <- c(2,\n 3);\r\n",
      "a <- 1; # one\n\n# two\nb <- c(2, 3);",
      "a <- 1 # no separator here;\nb <- c(2, 3)",
      "a <- 1L; b <- structure(2:3, .Dim = 2L);",
  };
  for (const std::string& text : texts) {
    dump data = read(text);
    EXPECT_EQ(data.vals_i("a"), (std::vector<int>{1})) << text;
    EXPECT_EQ(data.vals_i("b"), (std::vector<int>{2, 3})) << text;
    EXPECT_EQ(data.dims_i("b"), (dims_t{2})) << text;
  }
}

// Text that cannot start an assignment is an error with its line and what
// was found there, never the silent end of reading.
TEST(Dump, RefusesTextThatStartsNoAssignment) {
  struct row {
    std::string text;
    std::size_t line;
    std::string found;
  };
  // Lines count from 1, and found is the rest of the offending line without its leading blanks.
  // The last row shows two more rules: the tab is printed as "?", and the 49 characters are cut to
  // 40 followed by "...".
  std::vector<row> rows = {
      // One ";" may end a statement on its line; any other is refused.
      {"a <- 1;; b <- 2", 1, "; b <- 2"},
      {"; a <- 1", 1, "; a <- 1"},
      {"\n  ;a <- 1", 2, ";a <- 1"},
      {"a <- 1\n; b <- 2", 2, "; b <- 2"},
      {"a <- 1 # c\n;", 2, ";"},
      {"a <- 1;\n;", 2, ";"},
      {"a <- Inf\n;", 2, ";"},
      {"a <- 1:2 # c\n  ;", 2, ";"},
      {"a <- 1\nx = 2\nb <- 3", 2, "x = 2"},
      {"a <- 1\n\n1a <- 2", 3, "1a <- 2"},
      {"a <- 1\n.a <- 2", 2, ".a <- 2"},
      {"a <- 1\n_a <- 2", 2, "_a <- 2"},
      {"a <- 1\n\"b <- 2", 2, "\"b <- 2"},
      {"'r <- 2", 1, "'r <- 2"},
      {"s.t_2 <- 3 <", 1, "<"},
      {"a <- 1\n# c\n  y", 3, "y"},
      {"{\"y\": [1, 2]}", 1, "{\"y\": [1, 2]}"},
      {"junk\tjunk junk junk junk junk junk junk junk junk", 1,
       "junk?junk junk junk junk junk junk junk ..."},
  };
  for (const row& r : rows) {
    std::istringstream in(r.text);
    try {
      // The second argument names the source in the message; without it the message begins "R dump
      // text, line" instead.
      dump data(in, "d.R");
      // Without this, a text that is wrongly accepted would pass unnoticed, because the only
      // comparison is in the catch block.
      ADD_FAILURE() << "no exception: " << r.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "R dump file \"d.R\", line " + std::to_string(r.line)
                              + ": expected an assignment name <- value, "
                                "found \""
                              + r.found + "\"")
          << r.text;
    }
  }
}

TEST(Dump, LaterAssignmentReplacesEarlierWhateverItsType) {
  // b changes from integer to real and y from real to integer, so a replacement must also remove
  // the name from the list of its former type.
  dump data = read("a <- 1\na <- 2\nb <- 1\nb <- 2.5\nB <- 0.5\n"
                   "y <- c(1.5, 2.5)\ny <- c(10, 20)");
  EXPECT_EQ(data.vals_i("a"), (std::vector<int>{2}));
  EXPECT_FALSE(data.contains_i("b"));
  EXPECT_EQ(data.vals_r("b"), (std::vector<double>{2.5}));
  EXPECT_TRUE(data.contains_i("y"));
  EXPECT_EQ(data.vals_r("y"), (std::vector<double>{10, 20}));
  std::vector<std::string> names;
  data.names_r(names);
  // Names come in character order, not in order of assignment: "B" sorts before "b" although b was
  // assigned first.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "b"}));
}

TEST(Dump, ReadsComplexAsConsecutivePairs) {
  dump data = read("z <- c(1, 2, 3, 4, 5)");
  // Five values make the pairs (1, 2) and (3, 4); the fifth has no partner and is left out.
  EXPECT_EQ(data.vals_c("z"),
            (std::vector<std::complex<double>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(data.vals_c("absent").empty());
}

// Written by R 4.2.2 (tests/io/data/dump_r_written.R):
//   Rscript -e 'N <- 3L; y <- c(1.5, -2.25, 1e-300);
//     m <- matrix(c(1.5, 2, 3, 4, 5, 6.25), nrow = 2);
//     a <- array(1:24, dim = c(2, 3, 4)); k <- c(7L, -8L); r <- 1:5;
//     e <- integer(0); s <- 0.1; big <- c(Inf, -Inf, NaN, 1e308);
//     x.y_z <- -4.5; dump(c("N", "y", "m", "a", "k", "r", "e", "s", "big",
//     "x.y_z"), file = "dump_r_written.R")'
TEST(Dump, ReadsFileWrittenByR) {
  std::ifstream in(VELA_TEST_DATA_DIR "/dump_r_written.R");
  // Stops here if the file cannot be opened, so that the checks below do not fail for a misleading
  // reason.
  ASSERT_TRUE(in.good());
  dump data(in);
  EXPECT_EQ(data.vals_i("N"), (std::vector<int>{3}));
  EXPECT_TRUE(data.dims_r("N").empty());
  EXPECT_EQ(data.vals_r("y"), (std::vector<double>{1.5, -2.25, 1e-300}));
  EXPECT_EQ(data.dims_r("m"), (dims_t{2, 3}));
  EXPECT_EQ(data.vals_r("m"), (std::vector<double>{1.5, 2, 3, 4, 5, 6.25}));
  EXPECT_EQ(data.dims_r("a"), (dims_t{2, 3, 4}));
  // R stores arrays column by column, and the reader keeps the order of the file, so the values
  // stay 1 to 24 whatever the extents.
  std::vector<int> a = data.vals_i("a");
  ASSERT_EQ(a.size(), 24u);
  for (int i = 0; i < 24; ++i)
    EXPECT_EQ(a[i], i + 1);
  EXPECT_EQ(data.vals_i("k"), (std::vector<int>{7, -8}));
  EXPECT_EQ(data.vals_i("r"), (std::vector<int>{1, 2, 3, 4, 5}));
  // An empty vector has the single extent 0, which tells it apart from a scalar such as N, whose
  // dims are empty.
  EXPECT_EQ(data.dims_r("e"), (dims_t{0}));
  EXPECT_EQ(data.vals_r("s"), (std::vector<double>{0.1}));
  std::vector<double> big = data.vals_r("big");
  ASSERT_EQ(big.size(), 4u);
  EXPECT_EQ(big[0], inf);
  EXPECT_EQ(big[1], -inf);
  EXPECT_TRUE(std::isnan(big[2]));
  EXPECT_EQ(big[3], 1e308);
  EXPECT_EQ(data.vals_r("x.y_z"), (std::vector<double>{-4.5}));
}

// Every prefix of a well-formed file is either read or refused with the
// reader's own exception; under the sanitizers this also shows that no
// prefix is read past its end.
TEST(Dump, EveryPrefixOfAFileIsReadOrRefused) {
  std::ifstream in(VELA_TEST_DATA_DIR "/dump_r_written.R");
  std::stringstream whole;
  // The two added assignments make the cuts also fall inside a .Dim list with L suffixes and
  // inside a double(n) call.
  whole << in.rdbuf()
        << "\nq <- structure(c(1, 2, 3, 4), .Dim = c(2L, 2L))\nw <- double(2)";
  const std::string text = whole.str();
  // The bound is inclusive, so the last round reads the complete text.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    try {
      read(text.substr(0, n));
    } catch (const std::invalid_argument& e) {
      std::string what = e.what();
      // rfind with position 0 tests whether the message starts with the given words. A cut after
      // "x <-" gives the first form, since the variable is already known; a cut after a bare name
      // gives the second.
      EXPECT_TRUE(what.rfind("data ", 0) == 0
                  || what.rfind("R dump text, line ", 0) == 0)
          << n << ": " << what;
    }
  }
}
