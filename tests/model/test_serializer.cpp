/*
 * Checks how values move between flat arrays and model variables. The deserializer hands out
 * consecutive views of its input, the serializer writes consecutively into storage of fixed
 * capacity, and assign_impl copies a value into a variable once the sizes agree. The failure tests
 * pin the exact message and also that a refused operation leaves data and read position as they
 * were.
 */
#include "vela/io/deserializer.hpp"
#include "vela/io/serializer.hpp"
#include "vela/lang/assign_impl.hpp"
#include "tests/support/exception_text.hpp"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::runtime_error_text;

using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;
using matrix_d = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

// Returns a fixed text when nothing is thrown, so a missing exception shows up as a text mismatch.
// An exception of another type is not caught and fails the test by itself.
template <typename F>
std::string invalid_argument_text(F&& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no exception";
}

}  // namespace

// The two reads take three of the four values; leaving the last one unread is no error.
TEST(Deserializer, ReadsViewsInOrderAndIgnoresExtraValues) {
  std::vector<double> r{1.0, 2.0, 3.0, 4.0};
  std::vector<int> i;
  vela::io::deserializer<double> in(r, i);
  auto a = in.read<vector_d>(2);
  auto b = in.read<vector_d>(1);
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a(0), 1.0);
  EXPECT_EQ(a(1), 2.0);
  EXPECT_EQ(b(0), 3.0);
  // Views onto the caller's storage, not copies.
  EXPECT_EQ(a.data(), r.data());
  // The second view starts where the first ended, at index 2.
  EXPECT_EQ(b.data(), r.data() + 2);
}

TEST(Deserializer, ReadOfZeroValuesNeverFails) {
  std::vector<double> empty;
  vela::io::deserializer<double> in(empty);
  EXPECT_EQ(in.read<vector_d>(0).size(), 0);
}

TEST(Deserializer, ShortVectorFailsBeforeAnyValueIsHandedOut) {
  vector_d r(2);
  r << 1.0, 2.0;
  vela::io::deserializer<double> in(r);
  EXPECT_EQ(runtime_error_text([&] { in.read<vector_d>(3); }),
            "no more scalars to read");
  // The failed read did not advance: the two values are still there.
  EXPECT_EQ(in.read<vector_d>(2)(1), 2.0);
  EXPECT_EQ(runtime_error_text([&] { in.read<vector_d>(1); }),
            "no more scalars to read");
}

// Two vector entries and one scalar fill the three places exactly, so reaching the capacity is not
// yet an error.
TEST(Serializer, WritesInOrderUpToCapacity) {
  std::vector<double> out(3, -1.0);
  vela::io::serializer<double> s(out);
  vector_d a(2);
  a << 5.0, 6.0;
  s.write(a);
  s.write(7.0);
  EXPECT_EQ(out, (std::vector<double>{5.0, 6.0, 7.0}));
}

TEST(Serializer, CapacityFailureNamesCapacitySizeAndPosition) {
  // The common end of both messages, starting with the bracket that closes the position.
  const std::string sentence =
      "]. This is an internal error, if you see it please report it as an "
      "issue at the velacli source code repository.";
  {
    std::vector<double> out(2, 0.0);
    vela::io::serializer<double> s(out);
    vector_d three = vector_d::Zero(3);
    EXPECT_EQ(runtime_error_text([&] { s.write(three); }),
              "In serializer: Storage capacity [2] exceeded while writing "
              "value of size [3] from position [0" + sentence);
  }
  {
    vector_d out = vector_d::Zero(4);
    vela::io::serializer<double> s(out);
    s.write(vector_d::Ones(3));
    // Three places are taken, and 3 + 2 = 5 exceeds the capacity of 4. One place is free, but the
    // value is refused whole and not written in part.
    EXPECT_EQ(runtime_error_text([&] { s.write(vector_d::Ones(2)); }),
              "In serializer: Storage capacity [4] exceeded while writing "
              "value of size [2] from position [3" + sentence);
    // Nothing was written past the failed call's start.
    EXPECT_EQ(out(3), 0.0);
  }
}

// A destination that already has a size keeps it: 2 against 3 rows is an error, found before any
// entry is copied.
TEST(AssignImpl, RejectsMismatchedRowsOfANonEmptyVector) {
  vector_d dst = vector_d::Zero(2);
  const vector_d src = vector_d::Ones(3);
  EXPECT_EQ(invalid_argument_text([&] {
              vela::model::internal::assign_impl(
                  dst, Eigen::Map<const vector_d>(src.data(), 3),
                  "assigning variable theta");
            }),
            "vector assign rows: assigning variable theta (2) and right hand "
            "side rows (3) must match in size");
  EXPECT_EQ(dst, vector_d::Zero(2));
}

// An empty vector that owns its storage counts as not yet sized, so the difference of 0 and 3 rows
// is accepted and it grows to 3.
TEST(AssignImpl, EmptyOwningDestinationTakesTheSourceSize) {
  vector_d dst;
  const vector_d src = (vector_d(3) << 1.0, 2.0, 3.0).finished();
  vela::model::internal::assign_impl(
      dst, Eigen::Map<const vector_d>(src.data(), 3), "assigning variable theta");
  EXPECT_EQ(dst, src);
}

TEST(AssignImpl, MatrixViewChecksColumnsThenRowsAndNeverResizes) {
  matrix_d storage = matrix_d::Zero(2, 2);
  Eigen::Map<matrix_d> view(storage.data(), 2, 2);
  // Rows and columns both differ here (2 against 3), so the message about columns shows which
  // check comes first.
  EXPECT_EQ(invalid_argument_text([&] {
              vela::model::internal::assign_impl(view, matrix_d::Ones(3, 3),
                                                 "assigning variable Sigma_1");
            }),
            "matrix assign columns: assigning variable Sigma_1 (2) and right "
            "hand side columns (3) must match in size");
  // An empty view cannot grow: a larger source is refused, not written
  // past the view's storage.
  Eigen::Map<matrix_d> empty_view(nullptr, 0, 0);
  EXPECT_THROW(vela::model::internal::assign_impl(
                   empty_view, matrix_d::Ones(1, 1), "assigning variable Sigma_2"),
               std::invalid_argument);
  // With matching sizes the values go through the view into the matrix beneath it, which is why
  // `storage` is compared.
  vela::model::internal::assign_impl(view, matrix_d::Identity(2, 2),
                                     "assigning variable Sigma_1");
  EXPECT_EQ(storage, matrix_d::Identity(2, 2));
}
