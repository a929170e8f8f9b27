// The value transforms of the compiled pair model: theta has no constraint,
// so what matters is the sizing of outputs, the order of checks and the
// located failures.

#include "tests/model/test_pair_model_context.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"
#include "tests/support/exception_text.hpp"

#include <boost/random/mixmax.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using pair_model_test::test_context;
using pair_model_test::two_dim_data;

namespace {

using test_support::runtime_error_text;

using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;

using pair_model_test::make_model;

// The tail that located failures in these tests share. It starts with a space, so it joins
// straight onto the message text, and the same source location is expected from write_array,
// transform_inits and unconstrain_array.
const std::string kThetaLoc =
    " (in 'pair_demo.vela', line 18, column 4 to column 20)";

// Data for a model whose theta has length 0. The four vectors are declared with no values instead
// of being left out.
test_context zero_dim_data() {
  test_context data;
  data.integer("N", 0).integer("D", 0);
  for (const char* name : {"y", "prior_mean", "prior_std", "y_std"})
    data.vec(name, {});
  return data;
}

}  // namespace

// theta has D = 2 values here, and the output must hold exactly those, whatever was in it before.
// The Eigen and the std::vector form are held to the same result.
TEST(PairModelWriteArray, WritesThetaAndIgnoresTheFlagsAndExtraInput) {
  auto model = make_model(two_dim_data());
  boost::random::mixmax rng;
  // One value more than theta needs: the trailing 7.0 must not show up in the output.
  vector_d in(3);
  in << 0.5, -1.25, 7.0;
  // The output starts with five entries, and the std::vector one below with nine. Both must shrink
  // to two, so callers need not size them first.
  vector_d out = vector_d::Zero(5);
  model->write_array(rng, in, out, true, true, nullptr);
  EXPECT_EQ(out, (vector_d(2) << 0.5, -1.25).finished());

  std::vector<double> in_s{0.5, -1.25, 7.0}, out_s(9, 1.0);
  std::vector<int> ints;
  model->write_array(rng, in_s, ints, out_s, true, true, nullptr);
  EXPECT_EQ(out_s, (std::vector<double>{0.5, -1.25}));
}

// The output is sized and filled with NaN before theta is read. With one value for a theta of two,
// the read fails as a whole, so even the available 0.5 is not copied to the first entry.
TEST(PairModelWriteArray, ShortInputFailsLocatedAndLeavesNaNs) {
  auto model = make_model(two_dim_data());
  boost::random::mixmax rng;
  const std::string expected =
      "Exception: no more scalars to read" + kThetaLoc;
  // `out` starts empty, so its two entries after the failure can only come from write_array.
  vector_d in = vector_d::Constant(1, 0.5), out;
  EXPECT_EQ(runtime_error_text(
                [&] { model->write_array(rng, in, out, false, false, nullptr); }),
            expected);
  // The length is asserted first because the next line indexes both entries, which would be out of
  // range in a shorter vector.
  ASSERT_EQ(out.size(), 2);
  EXPECT_TRUE(std::isnan(out(0)) && std::isnan(out(1)));

  std::vector<double> in_s{0.5}, out_s;
  std::vector<int> ints;
  EXPECT_EQ(runtime_error_text([&] {
              model->write_array(rng, in_s, ints, out_s, false, false, nullptr);
            }),
            expected);
  ASSERT_EQ(out_s.size(), 2u);
  EXPECT_TRUE(std::isnan(out_s[0]) && std::isnan(out_s[1]));
}

// The Eigen output starts longer than theta and the std::vector output starts empty; both end with
// the two values of the context.
TEST(PairModelTransformInits, ReadsThetaWhateverTheOutputLengthWas) {
  auto model = make_model(two_dim_data());
  test_context inits;
  inits.vec("theta", {1.0, 2.0});
  vector_d out = vector_d::Constant(5, 9.0);
  model->transform_inits(inits, out, nullptr);
  EXPECT_EQ(out, (vector_d(2) << 1.0, 2.0).finished());

  std::vector<int> ints;
  std::vector<double> out_s;
  model->transform_inits(inits, ints, out_s, nullptr);
  EXPECT_EQ(out_s, (std::vector<double>{1.0, 2.0}));
}

// Two separate failures: a context without theta, and one whose theta has three values where the
// model declares two. Each has its own message, and both carry the location.
TEST(PairModelTransformInits, MissingOrMisshapenThetaFailsLocated) {
  auto model = make_model(two_dim_data());
  test_context missing;
  test_context wrong;
  wrong.vec("theta", {1.0, 2.0, 3.0});
  const std::string missing_text =
      "Exception: variable does not exist; processing stage=parameter "
      "initialization; variable name=theta; base type=double" + kThetaLoc;
  const std::string wrong_text =
      "Exception: mismatch in dimension declared and found in context; "
      "processing stage=parameter initialization; variable name=theta; "
      "position=0; dims declared=(2); dims found=(3)" + kThetaLoc;

  // Length 3 differs from D = 2 and 9.0 is no value of theta, so both a resize and an overwrite
  // would show in the comparison below.
  vector_d out = vector_d::Constant(3, 9.0);
  EXPECT_EQ(runtime_error_text(
                [&] { model->transform_inits(missing, out, nullptr); }),
            missing_text);
  // The Eigen form leaves its output untouched on failure.
  EXPECT_EQ(out, vector_d::Constant(3, 9.0));

  std::vector<int> ints;
  // One entry grows to D = 2 before the dimension check throws: resize keeps the 7.0 and appends
  // 0.0, which gives {7.0, 0.0}.
  std::vector<double> out_s{7.0};
  EXPECT_EQ(runtime_error_text(
                [&] { model->transform_inits(wrong, ints, out_s, nullptr); }),
            wrong_text);
  // The std::vector form has already resized its output to D.
  EXPECT_EQ(out_s, (std::vector<double>{7.0, 0.0}));
}

// Without a constraint both directions copy the values, so the round trip is compared exactly and
// not within a tolerance.
TEST(PairModelUnconstrainArray, InvertsWriteArray) {
  auto model = make_model(two_dim_data());
  boost::random::mixmax rng;
  vector_d unc(2);
  unc << -3.5, 0.125;
  vector_d constrained, back;
  model->write_array(rng, unc, constrained, false, false, nullptr);
  model->unconstrain_array(constrained, back, nullptr);
  EXPECT_EQ(back, unc);

  // write_array drops the surplus 42.0, so the inverse gets two values and returns two.
  std::vector<double> unc_s{-3.5, 0.125, 42.0}, cons_s, back_s;
  std::vector<int> ints;
  model->write_array(rng, unc_s, ints, cons_s, false, false, nullptr);
  model->unconstrain_array(cons_s, back_s, nullptr);
  EXPECT_EQ(back_s, (std::vector<double>{-3.5, 0.125}));
}

TEST(PairModelUnconstrainArray, ShortInputFailsLocatedAndLeavesNaNs) {
  auto model = make_model(two_dim_data());
  std::vector<double> in{1.0}, out;
  EXPECT_EQ(runtime_error_text(
                [&] { model->unconstrain_array(in, out, nullptr); }),
            "Exception: no more scalars to read" + kThetaLoc);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
}

// Reading a theta of length 0 from an empty input succeeds, so no call fails for lack of scalars.
TEST(PairModelTransforms, ZeroDimensionGivesEmptyOutputs) {
  auto model = make_model(zero_dim_data());
  boost::random::mixmax rng;
  // Three ones make the resize visible: a call that left the output alone would leave size 3. It
  // is refilled before later calls for the same reason.
  vector_d empty, out = vector_d::Ones(3);
  model->write_array(rng, empty, out, true, true, nullptr);
  EXPECT_EQ(out.size(), 0);
  out = vector_d::Ones(3);
  model->unconstrain_array(empty, out, nullptr);
  EXPECT_EQ(out.size(), 0);
  // transform_inits still checks theta's declared dimensions, (0).
  test_context no_theta, empty_theta;
  empty_theta.vec("theta", {});
  // An absent theta is an error even when it would hold no values; an empty one has to be
  // supplied.
  EXPECT_THROW(model->transform_inits(no_theta, out, nullptr),
               std::runtime_error);
  out = vector_d::Ones(3);
  model->transform_inits(empty_theta, out, nullptr);
  EXPECT_EQ(out.size(), 0);
}
