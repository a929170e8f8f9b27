/*
 * Follows an inverse metric from an input context to a checked Eigen object: the create functions
 * build default contexts, the read functions turn a context into a vector or matrix, and the
 * validate functions refuse unusable values. Reading and validating fail in the same way, with a
 * std::domain_error of fixed text, and the cause goes to the logger. failure_lines therefore runs
 * a call with its own logger and returns the error lines for comparison.
 */
#include "../model/data/svc_test_models.hpp"

#include "vela/services/util/create_unit_e_inv_metric.hpp"
#include "vela/services/util/read_inv_metric.hpp"
#include "vela/services/util/validate_inv_metric.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using svc_test::map_context;
using svc_test::recording_logger;
using namespace vela::services::util;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Expects std::domain_error "Initialization failure" and returns what was
// logged at error level on the way.
template <typename F>
std::vector<std::string> failure_lines(F f) {
  // New for each call, so the returned lines come from f alone.
  recording_logger logger;
  try {
    f(logger);
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Initialization failure");
    return logger.at("error");
  }
  // Reached when f returns normally. The failure is recorded without stopping, and the empty
  // result then fails the caller's comparison too.
  ADD_FAILURE() << "no exception";
  return {};
}

TEST(ReadInvMetric, ReadsTheDiagonalAndTheDenseMatrixInColumnMajorOrder) {
  recording_logger logger;
  map_context diag;
  diag.add_r("inv_metric", {2, 3}, {2});
  EXPECT_EQ(read_diag_inv_metric(diag, 2, logger), Eigen::Vector2d(2, 3));
  map_context dense;
  // Column-major: 0.5 lands at row 1, column 0 and 0.25 at row 0, column 1. The comma initialiser
  // below fills by rows, hence 2, 0.25, 0.5, 3. Unequal off-diagonal values make a transposed read
  // visible, and show that reading does not check symmetry.
  dense.add_r("inv_metric", {2, 0.5, 0.25, 3}, {2, 2});
  Eigen::Matrix2d expected;
  expected << 2, 0.25, 0.5, 3;
  EXPECT_EQ(read_dense_inv_metric(dense, 2, logger), expected);
  EXPECT_TRUE(logger.entries.empty());
}

TEST(ReadInvMetric, ShapeFailuresGiveThreeLinesNamingTheStage) {
  // Each case is read with size 2 and breaks one thing: the variable's name, its length (3 for 2),
  // or the number of dimensions (1 where a matrix needs 2).
  struct {
    const char* name;
    std::vector<double> values;
    std::vector<std::size_t> dims;
    bool dense;
    std::string first, finding;
  } cases[] = {
      {"other", {1, 1}, {2}, false,
       "Cannot get inverse Euclidean metric from input file.",
       "variable does not exist; processing stage=read diag inv metric"},
      {"inv_metric", {1, 1, 1}, {3}, false,
       "Cannot get inverse Euclidean metric from input file.",
       "mismatch in dimension declared and found in context; processing "
       "stage=read diag inv metric"},
      {"inv_metric", {1, 1}, {2}, true,
       "Cannot get inverse metric from input file.",
       "mismatch in number dimensions declared and found in context; "
       "processing stage=read dense inv metric"},
  };
  for (const auto& c : cases) {
    map_context context;
    context.add_r(c.name, c.values, c.dims);
    const auto lines = failure_lines([&](recording_logger& logger) {
      if (c.dense)
        read_dense_inv_metric(context, 2, logger);
      else
        read_diag_inv_metric(context, 2, logger);
    });
    // Stops the test on a wrong count, since the third line is indexed below.
    ASSERT_EQ(lines.size(), 3u) << c.finding;
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[1], "Caught exception: ");
    // A prefix comparison, because the text after the finding is not fixed here.
    EXPECT_EQ(lines[2].rfind(c.finding, 0), 0u) << lines[2];
  }
}

TEST(ValidateInvMetric, DiagonalNeedsFinitePositiveEntries) {
  recording_logger logger;
  // There is no lower tolerance: a tiny entry passes as long as it is above 0. A vector without
  // entries passes too.
  EXPECT_NO_THROW(validate_diag_inv_metric(Eigen::Vector2d(1e-300, 2), logger));
  EXPECT_NO_THROW(validate_diag_inv_metric(Eigen::VectorXd(0), logger));
  // The bad value stands second, behind a valid one, so a check of the first entry alone would
  // miss it. NaN and infinity also slip past a plain test for x <= 0.
  for (double bad : {0.0, -1.0, nan, inf}) {
    const auto lines = failure_lines([&](recording_logger& l) {
      validate_diag_inv_metric(Eigen::Vector2d(1, bad), l);
    });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Inverse Euclidean metric not positive definite."})
        << bad;
  }
}

TEST(ValidateInvMetric, DenseNeedsFiniteSymmetricPositiveDefinite) {
  recording_logger logger;
  Eigen::Matrix2d good;
  // Positive definite: the determinant is 2 * 1 - 0.5 * 0.5 = 1.75.
  good << 2, 0.5, 0.5, 1;
  EXPECT_NO_THROW(validate_dense_inv_metric(good, logger));
  EXPECT_NO_THROW(validate_dense_inv_metric(Eigen::MatrixXd(0, 0), logger));

  Eigen::MatrixXd indefinite(2, 2), asymmetric(2, 2), with_nan(2, 2),
      with_inf(2, 2), infinite(1, 1);
  // Symmetric with a positive diagonal, yet its determinant is 1 - 4 = -3, so looking at the
  // diagonal would not be enough.
  indefinite << 1, 2, 2, 1;
  // Differs from the accepted matrix in one off-diagonal entry, 0.25 for 0.5.
  asymmetric << 2, 0.5, 0.25, 1;
  with_nan << 2, nan, nan, 1;
  with_inf << 1, 0, 0, inf;
  // A single infinite entry factorises with an infinite, positive pivot:
  // only the finiteness check refuses it.
  infinite << inf;
  for (const Eigen::MatrixXd& bad :
       {indefinite, asymmetric, with_nan, with_inf, infinite}) {
    const auto lines = failure_lines(
        [&](recording_logger& l) { validate_dense_inv_metric(bad, l); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Inverse Euclidean metric not positive definite."})
        << bad;
  }
}

TEST(CreateUnitInvMetric, DefaultsReadBackAsOnesAndIdentity) {
  recording_logger logger;
  const auto diag = create_unit_e_diag_inv_metric(3);
  EXPECT_EQ(read_diag_inv_metric(diag, 3, logger), Eigen::VectorXd::Ones(3));
  const auto dense = create_unit_e_dense_inv_metric(3);
  EXPECT_EQ(dense.vals_r("inv_metric"),
            (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(read_dense_inv_metric(dense, 3, logger),
            Eigen::MatrixXd::Identity(3, 3));

  // With size 0 the variable still exists and keeps its number of dimensions, so reading it gives
  // an empty result instead of a shape failure.
  const auto empty_diag = create_unit_e_diag_inv_metric(0);
  const auto empty_dense = create_unit_e_dense_inv_metric(0);
  EXPECT_EQ(empty_diag.dims_r("inv_metric"), std::vector<std::size_t>{0});
  EXPECT_EQ(empty_dense.dims_r("inv_metric"),
            (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(read_diag_inv_metric(empty_diag, 0, logger).size(), 0);
  EXPECT_EQ(read_dense_inv_metric(empty_dense, 0, logger).size(), 0);
}

}  // namespace
