#include "tests/support/case_names.hpp"
#include "vela/lib/vela_math/err.hpp"

#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace vela::math;

// These have static storage, so the lambdas in the table can use them without capturing anything.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One value for each catch clause in the test body; a new exception family needs both a value here
// and a clause there.
enum class kind { domain, invalid, range };

// The call is stored rather than made while the table is built, so that its exception is raised
// inside the test body's try block. The message is a std::string, which makes the comparison with
// e.what() one of text and not of pointers.
struct message_case {
  const char* what;
  std::function<void()> call;
  kind expected;
  std::string message;
};

class CheckMessages : public ::testing::TestWithParam<message_case> {};

// The three caught types are siblings under std::logic_error, so the order of the clauses does not
// matter. An exception of another type matches no clause and leaves the body, which GoogleTest
// reports as a failure.
TEST_P(CheckMessages, ThrowTheirTypeWithTheExactText) {
  const message_case& c = GetParam();
  try {
    c.call();
    // Reached only when the call returns normally; without it a check that accepts bad input would
    // pass the test.
    FAIL() << c.what << ": no exception";
  } catch (const std::domain_error& e) {
    // EXPECT rather than ASSERT, so a wrong type does not hide a wrong text in the same row.
    EXPECT_EQ(c.expected, kind::domain) << c.what;
    EXPECT_EQ(e.what(), c.message) << c.what;
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(c.expected, kind::invalid) << c.what;
    EXPECT_EQ(e.what(), c.message) << c.what;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(c.expected, kind::range) << c.what;
    EXPECT_EQ(e.what(), c.message) << c.what;
  }
}

// Fills by index because Eigen stores columns first by default while the list is written row by
// row: mat(2, 2, {1, 2, nan, 4}) puts the NaN at (1, 0), which the messages call [2, 1]. The list
// must hold at least rows * cols values, as the iterator is not compared with its end.
Eigen::MatrixXd mat(int rows, int cols, std::initializer_list<double> row_major) {
  Eigen::MatrixXd m(rows, cols);
  auto it = row_major.begin();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      m(r, c) = *it++;
    }
  }
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckMessages,
    ::testing::Values(
        message_case{"size match",
                     [] { check_size_match("f", "a", 3, "b", 2); },
                     kind::invalid, "f: a (3) and b (2) must match in size"},
        message_case{"size match, mixed signedness",
                     [] {
                       check_size_match("f", "a", -1, "b",
                                        std::numeric_limits<std::uint64_t>::max());
                     },
                     kind::invalid,
                     "f: a (-1) and b (18446744073709551615) must match in "
                     "size"},
        message_case{"size match, expression form",
                     [] {
                       check_size_match("f", "Expecting a square matrix; rows of ",
                                        "M", std::int64_t{2}, "columns of ", "M",
                                        std::int64_t{3});
                     },
                     kind::invalid,
                     "f: Expecting a square matrix; rows of M (2) and columns "
                     "of M (3) must match in size"},
        message_case{"finite, second element infinite",
                     [] {
                       check_finite("f", "v",
                                    (Eigen::VectorXd(3) << 1, inf, nan).finished());
                     },
                     kind::domain, "f: v[2] is inf, but must be finite!"},
        message_case{"finite, scalar NaN",
                     [] { check_finite("f", "x", nan); }, kind::domain,
                     "f: x is nan, but must be finite!"},
        message_case{"not nan, matrix reports row then column",
                     [] { check_not_nan("f", "m", mat(2, 2, {1, 2, nan, 4})); },
                     kind::domain, "f: m[2, 1] is nan, but must be not nan!"},
        message_case{"not nan, matrix scanned row by row",
                     [] { check_not_nan("f", "m", mat(2, 2, {1, nan, nan, 4})); },
                     kind::domain, "f: m[1, 2] is nan, but must be not nan!"},
        message_case{"not nan, mapped vector",
                     [] {
                       static const double data[] = {0.0, 1.0, nan};
                       check_not_nan("f", "v",
                                     Eigen::Map<const Eigen::VectorXd>(data, 3));
                     },
                     kind::domain, "f: v[3] is nan, but must be not nan!"},
        message_case{"positive, 64-bit zero",
                     [] { check_positive("f", "n", std::int64_t{0}); },
                     kind::domain, "f: n is 0, but must be positive!"},
        message_case{"positive, vector with NaN",
                     [] {
                       check_positive("f", "v",
                                      (Eigen::VectorXd(2) << 1e-9, nan).finished());
                     },
                     kind::domain, "f: v[2] is nan, but must be positive!"},
        message_case{"positive, small double printed in %g style",
                     [] { check_positive("f", "x", -1e-9); }, kind::domain,
                     "f: x is -1e-09, but must be positive!"},
        message_case{"positive, size form",
                     [] { check_positive("f", "M", "rows", 0); },
                     kind::invalid,
                     "f: M must have a positive size, but is 0; dimension size "
                     "expression = rows"},
        message_case{"less or equal prints the bound with six decimals",
                     [] { check_less_or_equal("f", "n", 3, 2); }, kind::domain,
                     "f: n is 3, but must be less than or equal to 2.000000"},
        message_case{"range, empty container",
                     [] { check_range("f", "x", 0, 1); }, kind::range,
                     "f: accessing element out of range. index 1 out of range; "
                     "container is empty and cannot be indexed"},
        message_case{"range, index past the end",
                     [] { check_range("f", "x", 3, 4); }, kind::range,
                     "f: accessing element out of range. index 4 out of range; "
                     "expecting index to be between 1 and 3"},
        message_case{"range, index zero",
                     [] { check_range("f", "x", 3, 0); }, kind::range,
                     "f: accessing element out of range. index 0 out of range; "
                     "expecting index to be between 1 and 3"},
        message_case{"negative dimension",
                     [] { validate_non_negative_index("theta", "D", -2); },
                     kind::invalid,
                     "Found negative dimension size in variable declaration; "
                     "variable=theta; dimension size expression=D; expression "
                     "value=-2"},
        message_case{"symmetric, non-square",
                     [] { check_symmetric("f", "S", Eigen::MatrixXd(2, 3)); },
                     kind::invalid,
                     "f: Expecting a square matrix; rows of S (2) and columns "
                     "of S (3) must match in size"},
        message_case{"symmetric, differs by 2e-8",
                     [] { check_symmetric("f", "S", mat(2, 2, {1, 2e-8, 0, 1})); },
                     kind::domain,
                     "f: S is not symmetric. S[1,2] = 2e-08, but S[2,1] = 0"},
        message_case{"symmetric, NaN off the diagonal",
                     [] {
                       check_symmetric("f", "S",
                                       mat(3, 3, {1, 0, 0, 0, 1, nan, 0, 0, 1}));
                     },
                     kind::domain,
                     "f: S is not symmetric. S[2,3] = nan, but S[3,2] = 0"},
        message_case{"pos definite, tiny 1 by 1",
                     [] { check_pos_definite("f", "S", mat(1, 1, {1e-9})); },
                     kind::domain, "f: S is not positive definite."},
        message_case{"pos definite, empty",
                     [] { check_pos_definite("f", "S", Eigen::MatrixXd(0, 0)); },
                     kind::invalid,
                     "f: S must have a positive size, but is 0; dimension size "
                     "expression = rows"},
        message_case{"pos definite, NaN on the diagonal",
                     [] { check_pos_definite("f", "S", mat(2, 2, {1, 0, 0, nan})); },
                     kind::domain, "f: S[2, 2] is nan, but must be not nan!"},
        message_case{"pos definite, indefinite",
                     [] { check_pos_definite("f", "S", mat(2, 2, {1, 2, 2, 1})); },
                     kind::domain, "f: S is not positive definite."},
        message_case{"throw_domain_error with text value",
                     [] { throw_domain_error("f", "x", "is odd", "", "."); },
                     kind::domain, "f: x is odd."},
        message_case{"throw_domain_error, four arguments",
                     [] { throw_domain_error("f", "x", 2.5, "is "); },
                     kind::domain, "f: x is 2.5"},
        message_case{"invalid_argument thrower",
                     [] { vela::math::invalid_argument("f", "x", std::int64_t{-4},
                                                       "is ", " here"); },
                     kind::invalid, "f: x is -4 here"}),
    [](const auto& info) { return test_support::case_name(info.param.what); });

// Accepting side of the limits; several inputs sit right at the edge that a row of the table
// crosses.
TEST(Checks, PassingValuesThrowNothing) {
  Eigen::MatrixXd almost(2, 2);
  almost << 1.0, 1e-8, 0.0, 1.0;  // mirrored entries differ by exactly 1e-8
  Eigen::MatrixXd nan_diagonal(2, 2);
  // A diagonal entry is its own mirror image, so a NaN there does not break symmetry, whereas
  // check_pos_definite refuses one in the table above.
  nan_diagonal << nan, 0.0, 0.0, 1.0;
  std::vector<double> values{1.0, 2.0};
  EXPECT_NO_THROW(check_symmetric("f", "S", almost));
  EXPECT_NO_THROW(check_symmetric("f", "S", nan_diagonal));
  // An empty matrix counts as symmetric, although check_pos_definite refuses it for having no
  // size.
  EXPECT_NO_THROW(check_symmetric("f", "S", Eigen::MatrixXd(0, 0)));
  EXPECT_NO_THROW(check_pos_definite("f", "S", Eigen::MatrixXd::Identity(3, 3)));
  // With the table's refusal of 1e-9, this places the limit for a 1 by 1 matrix between 1e-9 and
  // 2e-8.
  EXPECT_NO_THROW(check_pos_definite("f", "S", mat(1, 1, {2e-8})));
  EXPECT_NO_THROW(check_finite("f", "v", values));
  EXPECT_NO_THROW(check_finite("f", "n", 7));
  // The largest finite double must pass, so the check may not do arithmetic that overflows on it.
  EXPECT_NO_THROW(check_finite("f", "x", std::numeric_limits<double>::max()));
  EXPECT_NO_THROW(check_positive("f", "v", values));
  EXPECT_NO_THROW(check_not_nan("f", "x", inf));
  // Equal values of different signedness and width must match, the counterpart of the mixed -1
  // row.
  EXPECT_NO_THROW(check_size_match("f", "a", 3, "b", std::size_t{3}));
  // The bound itself is allowed: 2 passes against 2, while 3 fails in the table.
  EXPECT_NO_THROW(check_less_or_equal("f", "n", 2, 2));
  // Both ends of the one-based range are valid, 1 and 3 for a size of 3; the table refuses 0 and
  // 4.
  EXPECT_NO_THROW(check_range("f", "x", 3, 1));
  EXPECT_NO_THROW(check_range("f", "x", 3, 3));
  // Zero is a valid dimension; the table's refused value is -2.
  EXPECT_NO_THROW(validate_non_negative_index("x", "N", 0));
}

}  // namespace
