// The mean-field and full-rank Gaussian families: entropy, transform, draws,
// the Monte Carlo ELBO gradient and the checks with their messages.

#include "tests/support/case_names.hpp"
#include "variational_test_support.hpp"
#include "vela/variational/normal_fullrank.hpp"
#include "vela/variational/normal_meanfield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using advi_test::message_of;
using advi_test::recording_logger;
using advi_test::scripted_model;
using advi_test::unit_normals;
using vela::variational::normal_fullrank;
using vela::variational::normal_meanfield;

// Added once per coordinate in the expected entropies, where one unit-variance coordinate is worth
// 0.5 * (1 + log_two_pi), about 1.4189.
const double log_two_pi = std::log(2 * M_PI);
// Quiet, so arithmetic carries it along without trapping. Several tests multiply a finished
// container by it, because the constructors refuse a NaN handed to them directly.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The map is a view of v's buffer. Converting it to the returned VectorXd copies the values before
// v is destroyed, so the result owns its memory.
Eigen::VectorXd vec(std::vector<double> v) {
  return Eigen::Map<Eigen::VectorXd>(v.data(), v.size());
}

// Takes the elements in reading order, so a literal looks like the matrix it makes: mat(2, 2, {2,
// 0, 5, -0.25}) has 5 at (1, 0), from index 1 * 2 + 0. Eigen stores columns first by default, so
// mapping the buffer directly would transpose it. row_major must hold at least rows * cols values,
// since the length is not checked.
Eigen::MatrixXd mat(int rows, int cols, std::vector<double> row_major) {
  Eigen::MatrixXd m(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      m(i, j) = row_major[i * cols + j];
  return m;
}

TEST(VariationalFamilies, EntropyIsThatOfTheGaussian) {
  // H(N(mu, Sigma)) = D/2 (1 + log 2 pi) + 1/2 log det Sigma.
  const double unit = 0.5 * (1 + log_two_pi);
  // The second argument is omega, the log of sigma, so the log-determinant term is just the sum
  // 0.5 - 1.0 = -0.5, with no absolute value or logarithm taken.
  EXPECT_DOUBLE_EQ(normal_meanfield(vec({0.5, 1.0}), vec({0.5, -1.0})).entropy(),
                   2 * unit - 0.5);
  // Constructed from a mean alone the family has omega = 0, so no scale term is left, and the
  // three sevens show that the mean has no part in the entropy.
  EXPECT_DOUBLE_EQ(normal_meanfield(vec({7, 7, 7})).entropy(), 3 * unit);
  EXPECT_EQ(normal_meanfield(std::size_t(0)).entropy(), 0.0);
  EXPECT_DOUBLE_EQ(normal_fullrank(vec({1, 2, 3})).entropy(), 3 * unit);
  // log det (L L^T) / 2 = sum log |L_dd|; the off-diagonal does not count.
  EXPECT_DOUBLE_EQ(
      normal_fullrank(vec({0, 0}), mat(2, 2, {2, 0, 5, -0.25})).entropy(),
      2 * unit + std::log(2.0) + std::log(0.25));
  // A zero pivot is skipped rather than giving log 0.
  EXPECT_DOUBLE_EQ(
      normal_fullrank(vec({0, 0}), mat(2, 2, {2, 0, 0, 0})).entropy(),
      2 * unit + std::log(2.0));
}

TEST(VariationalFamilies, TransformIsTheAffineMapOfTheFamily) {
  // exp(omega) .* eta + mu with sigma = (2, 1).
  const normal_meanfield mf(vec({1, -2}), vec({std::log(2.0), 0}));
  // By hand: 2 * 0.5 + 1 = 2 and 1 * 3 - 2 = 1. A transform that used omega itself as the scale
  // would give log(2) * 0.5 + 1 and -2 instead.
  const Eigen::VectorXd zeta_mf = mf.transform(vec({0.5, 3}));
  EXPECT_DOUBLE_EQ(zeta_mf(0), 2.0);
  EXPECT_DOUBLE_EQ(zeta_mf(1), 1.0);
  // L eta + mu: (2*1 + 1, 1*1 + 3*(-1) + 2).
  const normal_fullrank fr(vec({1, 2}), mat(2, 2, {2, 0, 1, 3}));
  const Eigen::VectorXd zeta_fr = fr.transform(vec({1, -1}));
  EXPECT_DOUBLE_EQ(zeta_fr(0), 3.0);
  EXPECT_DOUBLE_EQ(zeta_fr(1), 0.0);
  // The starting distributions are N(theta, I): transform adds theta.
  const Eigen::VectorXd eta = vec({0.25, -4, 9});
  const Eigen::VectorXd theta = vec({1, 2, 3});
  // Exact equality is fair here: exp(0) is 1 and multiplying by one or adding zero products does
  // not round, which leaves a single addition per coordinate on both sides.
  EXPECT_EQ(normal_meanfield(theta).transform(eta), theta + eta);
  EXPECT_EQ(normal_fullrank(theta).transform(eta), theta + eta);
}

TEST(VariationalFamilies, FullrankTransformIsTheDenseProductBitForBit) {
  // The product with the factor reads its lower triangle only and sums as
  // the dense product L eta does, which groups the columns all at once
  // below 128 of them and 16 at a time above: every size here rounds the
  // same, while a plain triangular product would not.
  boost::random::mixmax rng(0u, 1u, 9u, 9u);
  // The sizes sit on both sides of the 128-column boundary and include some that are not multiples
  // of 16, so a last, partly filled group of columns is covered as well.
  for (int dim : {1, 2, 5, 127, 128, 129, 145, 300}) {
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(dim, dim);
    // Column j is filled from the diagonal down, dim - j entries starting at row j. What lies
    // above stays zero, which the constructor's triangle check demands.
    for (int j = 0; j < dim; ++j)
      L.col(j).tail(dim - j) = unit_normals(rng, dim - j);
    const Eigen::VectorXd mu = unit_normals(rng, dim);
    const Eigen::VectorXd eta = unit_normals(rng, dim);
    Eigen::VectorXd dense = L * eta;
    // The mean is added after the product is complete. Starting the sums from mu would change the
    // order of the additions and could change the last bit.
    dense += mu;
    EXPECT_EQ(normal_fullrank(mu, L).transform(eta), dense) << dim;
  }
  // A container whose upper triangle the arithmetic has filled keeps it.
  const Eigen::MatrixXd L = mat(2, 2, {2, 0, 1, 3});
  // Adding a scalar reaches both parts and all elements: the factor becomes (2.5, 0.5; 1.5, 3.5)
  // and the mean (1.5, 2.5). With eta = (1, -1) the first coordinate is 2.5 - 0.5 + 1.5 = 3.5;
  // skipping the upper 0.5 would give 4.
  const normal_fullrank filled = 0.5 + normal_fullrank(vec({1, 2}), L);
  EXPECT_EQ(filled.transform(vec({1, -1})),
            (L.array() + 0.5).matrix() * vec({1, -1}) + vec({1.5, 2.5}));
}

// Empty fixture that lets one test body run for both families. Such a body may use what the two
// have in common, and must branch with if constexpr where one has omega() and the other L_chol().
template <class Q>
class FamilyDraws : public ::testing::Test {};
using Families = ::testing::Types<normal_meanfield, normal_fullrank>;
TYPED_TEST_SUITE(FamilyDraws, Families);

TYPED_TEST(FamilyDraws, DrawsTransformOneUnitNormalPerCoordinate) {
  const TypeParam q(vec({1, -2, 0.5}));
  boost::random::mixmax rng(0u, 1u, 42u, 7u);
  // The copy starts in the same state as rng, so unit_normals can replay the normals the family
  // consumed. The two stay in step as long as each draw from one is matched on the other in the
  // same order.
  boost::random::mixmax copy = rng;

  const Eigen::VectorXd draw = q.draw(rng);
  const Eigen::VectorXd eta = unit_normals(copy, 3);
  EXPECT_EQ(draw, q.transform(eta));

  // Both outputs start with values that cannot pass: out is empty and must be resized to 3, and
  // log_g is 1 although minus half a sum of squares is never positive.
  Eigen::VectorXd out;
  double log_g = 1;
  q.draw_with_log_g(rng, out, log_g);
  const Eigen::VectorXd eta2 = unit_normals(copy, 3);
  EXPECT_EQ(out, q.transform(eta2));
  // log_g is the log density of eta without its normalising constant: eta = (1, 2, 0) would give
  // -2.5. Neither the -3/2 log 2 pi nor the scale of q is included.
  EXPECT_DOUBLE_EQ(log_g, -0.5 * eta2.squaredNorm());
  EXPECT_EQ(rng(), copy());  // no hidden draws
}

TYPED_TEST(FamilyDraws, AscentStepRoundsAsTheArithmeticDoes) {
  // The in-place step against the same step written with the operators,
  // bit for bit, on the first iteration (history += g^2) and a later one.
  boost::random::mixmax rng(0u, 1u, 4u, 4u);
  const int dim = 4;
  // Draws a container with random contents. With positive set, the values are made non-negative,
  // as a history of squared gradients must be before its square root is taken. The whole matrix is
  // drawn for the mean-field family too, although its first column is all that is used there.
  auto random_family = [&](bool positive) {
    Eigen::VectorXd mu = unit_normals(rng, dim);
    Eigen::MatrixXd m(dim, dim);
    for (int j = 0; j < dim; ++j)
      m.col(j) = unit_normals(rng, dim);
    if (positive) {
      mu = mu.cwiseAbs();
      m = m.cwiseAbs();
    }
    // The two branches return different types, so the choice has to be made at compile time; an
    // ordinary if would not compile with a deduced return type.
    if constexpr (std::is_same<TypeParam, normal_meanfield>::value)
      return normal_meanfield(mu, m.col(0));
    else
      return normal_fullrank(mu, m.triangularView<Eigen::Lower>().toDenseMatrix());
  };
  for (bool first : {true, false}) {
    const TypeParam grad = random_family(false);
    TypeParam history = random_family(true);
    TypeParam q = random_family(false);
    const double eta_scaled = 0.7 / std::sqrt(3.0);

    // The reference copies of history and q are taken before ascent_step runs, because that call
    // overwrites both in place.
    TypeParam h_ops = history;
    if (first)
      h_ops += grad.square();
    else
      h_ops = 0.9 * h_ops + 0.1 * grad.square();
    // The step divides by the history that already includes this gradient. Using the old history
    // here would give another step size. For example, with g = 2 and an old value of 5, the first
    // iteration divides by 1 + sqrt(9) = 4.
    TypeParam q_ops = q;
    // The grouping matters for a bitwise match: the gradient is scaled first and then divided,
    // since g * (eta_scaled / (1 + sqrt(h))) may round differently.
    q_ops += eta_scaled * grad / (1.0 + h_ops.sqrt());

    q.ascent_step(grad, history, eta_scaled, first);
    EXPECT_EQ(q.mean(), q_ops.mean());
    EXPECT_EQ(history.mean(), h_ops.mean());
    if constexpr (std::is_same<TypeParam, normal_meanfield>::value) {
      EXPECT_EQ(q.omega(), q_ops.omega());
      EXPECT_EQ(history.omega(), h_ops.omega());
    } else {
      EXPECT_EQ(q.L_chol(), q_ops.L_chol());
      EXPECT_EQ(history.L_chol(), h_ops.L_chol());
    }
  }
}

TEST(VariationalFamilies, AscentStepWithAFilledUpperTriangleTakesItAlong) {
  // A gradient whose upper triangle the arithmetic has filled moves the
  // whole factor element by element, and the products with it then use the
  // whole factor too.
  const normal_fullrank grad
      = 0.25 + normal_fullrank(vec({1, -1}), mat(2, 2, {1, 0, -2, 0.5}));
  // The history starts with a zero upper triangle and is filled by the step as well: its (0, 1)
  // element becomes 0.9 * 0 + 0.1 * 0.25^2 = 0.00625.
  normal_fullrank history(vec({1, 1}), mat(2, 2, {4, 0, 1, 9}));
  normal_fullrank q(vec({0, 0}));
  q.ascent_step(grad, history, 0.5, false);

  const Eigen::ArrayXXd g = grad.L_chol().array();
  const Eigen::ArrayXXd h
      = 0.9 * mat(2, 2, {4, 0, 1, 9}).array() + 0.1 * g.square();
  // Starts from the identity because q was built from a mean alone. Its (0, 1) element is 0.5 *
  // 0.25 / (1 + sqrt(0.00625)), about 0.116, so the factor is no longer triangular.
  const Eigen::ArrayXXd L
      = Eigen::MatrixXd::Identity(2, 2).array() + 0.5 * g / (1 + h.sqrt());
  EXPECT_EQ(history.L_chol(), h.matrix());
  EXPECT_EQ(q.L_chol(), L.matrix());
  EXPECT_NE(q.L_chol()(0, 1), 0.0);
  // The first coordinate takes in the upper element times 2. A product that still read just the
  // lower triangle would miss it.
  EXPECT_EQ(q.transform(vec({1, 2})), L.matrix() * vec({1, 2}) + q.mean());
}

// The empty second function shows that calc_grad asks for gradients alone: a request for a plain
// value would call an empty std::function and throw. The four model gradients are exactly zero, so
// their averages add no rounding and the results can be compared exactly.
TYPED_TEST(FamilyDraws, ConstantDensityGivesTheEntropyGradientAlone) {
  // d/dmu E_q[c] = 0; what is left is d H / d omega = 1 (mean-field) or
  // d H / d L = diag(1 / L_dd) (full-rank), here at L = I.
  scripted_model model(3, advi_test::split_density(advi_test::flat_gradient,
                                                   nullptr));
  Eigen::VectorXd theta = vec({1, 2, 3});
  const TypeParam q(theta);
  TypeParam grad(3);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  recording_logger logger;
  q.calc_grad(grad, model, theta, 4, rng, logger);
  EXPECT_EQ(grad.mean(), Eigen::VectorXd::Zero(3));
  if constexpr (std::is_same<TypeParam, normal_meanfield>::value)
    EXPECT_EQ(grad.omega(), Eigen::VectorXd::Ones(3));
  else
    EXPECT_EQ(grad.L_chol(), Eigen::MatrixXd::Identity(3, 3));
}

TYPED_TEST(FamilyDraws, DropsFailedDrawsUpToTenTimesTheDrawCount) {
  // A model that rejects every point: n = 2 allows 20 attempts of three
  // unit normals each, then the run is given up and the gradient is kept.
  const std::string family
      = std::is_same<TypeParam, normal_meanfield>::value ? "normal_meanfield"
                                                         : "normal_fullrank";
  // Three ways for a draw to fail: the usual rejection by domain_error, a gradient with one
  // infinite component, and an exception of another type. All must be counted alike and end in the
  // same domain_error, so the runtime_error must not escape to the caller.
  const std::vector<scripted_model::density_fn> failures{
      advi_test::always_rejects,
      // a non-finite gradient counts as a failed draw too
      advi_test::split_density(
          [](const std::vector<double>&, std::vector<double>& g) {
            g.assign(g.size(), 0.0);
            g[1] = std::numeric_limits<double>::infinity();
          },
          nullptr),
      [](const std::vector<double>&, bool, bool, std::vector<double>*,
         std::ostream*) -> double { throw std::runtime_error("not a domain error"); }};
  for (const auto& density : failures) {
    scripted_model model(3, density);
    Eigen::VectorXd theta = vec({1, 2, 3});
    const TypeParam q(theta);
    // The fives are a marker: a gradient written or cleared before the run is given up would
    // replace them.
    TypeParam grad(vec({5, 5, 5}));
    boost::random::mixmax rng(0u, 1u, 3u, 1u);
    boost::random::mixmax copy = rng;
    recording_logger logger;
    EXPECT_EQ(message_of<std::domain_error>(
                  [&] { q.calc_grad(grad, model, theta, 2, rng, logger); }),
              "vela::variational::" + family
                  + "::calc_grad: The number of dropped evaluations has "
                    "reached its maximum amount (20). Your model may be "
                    "either severely ill-conditioned or misspecified.");
    EXPECT_EQ(model.num_var_evals, 20);
    // Twenty attempts of three coordinates take 60 normals. If rng then agrees with the copy, each
    // failed attempt drew a fresh eta and nothing more was drawn after the last one.
    unit_normals(copy, 60);
    EXPECT_EQ(rng(), copy());
    EXPECT_EQ(grad.mean(), vec({5, 5, 5}));
    // Dropped draws are silent; the caller learns of them through the exception alone.
    EXPECT_TRUE(logger.entries.empty());
  }
}

// A quadratic log density, log p = -1/2 sum a_d theta_d^2, whose gradient
// -a .* theta the test applies to the draws it reproduces itself.
const std::vector<double> curvature{1.0, 4.0, 0.25};

// The gradient is linear in x, so the expected averages can be computed with a few products. At x
// = (0.5, -1, 2) it is (-0.5, 4, -0.5). No plain log density is supplied, so the model serves the
// gradient path alone.
scripted_model quadratic_model() {
  return scripted_model(
      3, advi_test::split_density(
             [](const std::vector<double>& x, std::vector<double>& g) {
               for (std::size_t d = 0; d < x.size(); ++d)
                 g[d] = -curvature[d] * x[d];
             },
             nullptr));
}

TEST(VariationalFamilies, MeanfieldGradientIsTheReparameterisedAverage) {
  scripted_model model = quadratic_model();
  // The expected values never use theta. The model has to be evaluated at the transformed draws,
  // and zeros here would give a zero model gradient if theta itself were used.
  Eigen::VectorXd theta = vec({0, 0, 0});
  const Eigen::VectorXd mu = vec({0.5, -1, 2});
  const Eigen::VectorXd omega = vec({0, std::log(0.5), std::log(3.0)});
  const normal_meanfield q(mu, omega);
  normal_meanfield grad(3);
  boost::random::mixmax rng(0u, 1u, 11u, 2u);
  boost::random::mixmax copy = rng;
  recording_logger logger;
  const int n = 5;
  q.calc_grad(grad, model, theta, n, rng, logger);

  // d/dmu = mean g(zeta); d/domega_d = mean(g_d(zeta) eta_d) sigma_d + 1.
  std::vector<double> g_mu(3, 0.0), g_omega(3, 0.0);
  // The copy replays the draws in calc_grad's order. For d = 1 (mu -1, sigma 0.5, curvature 4),
  // eta = 1 gives zeta = -0.5 and g = 2, so this draw adds 2 / 5 = 0.4 to both sums. The factor
  // sigma comes in after the loop.
  for (int i = 0; i < n; ++i) {
    const Eigen::VectorXd eta = unit_normals(copy, 3);
    for (int d = 0; d < 3; ++d) {
      const double zeta = mu(d) + std::exp(omega(d)) * eta(d);
      const double g = -curvature[d] * zeta;
      g_mu[d] += g / n;
      g_omega[d] += g * eta(d) / n;
    }
  }
  for (int d = 0; d < 3; ++d) {
    // A tolerance is used because this loop divides each term by n before adding, which can round
    // differently from dividing a finished sum.
    EXPECT_NEAR(grad.mean()(d), g_mu[d], 1e-12);
    EXPECT_NEAR(grad.omega()(d), g_omega[d] * std::exp(omega(d)) + 1, 1e-12);
  }
}

TEST(VariationalFamilies, FullrankGradientIsTheReparameterisedAverage) {
  // One draw and several, into a fresh container and into one whose upper
  // triangle the arithmetic has filled: the gradient replaces it whole.
  scripted_model model = quadratic_model();
  Eigen::VectorXd theta = vec({0, 0, 0});
  const Eigen::VectorXd mu = vec({0.5, -1, 2});
  const Eigen::MatrixXd L = mat(3, 3, {2, 0, 0, 0.5, 1, 0, -1, 0.25, 0.5});
  const normal_fullrank q(mu, L);
  for (int n : {1, 5}) {
    for (bool filled : {false, true}) {
      // Adding 7 also fills the three elements above the diagonal, so leftovers would show if
      // calc_grad accumulated into the container or wrote its lower triangle alone.
      normal_fullrank grad = filled ? 7.0 + normal_fullrank(3)
                                    : normal_fullrank(3);
      boost::random::mixmax rng(0u, 1u, 11u, 2u);
      boost::random::mixmax copy = rng;
      recording_logger logger;
      q.calc_grad(grad, model, theta, n, rng, logger);

      // d/dmu = mean g; d/dL_ij = mean g_i eta_j for j <= i, plus 1 / L_ii.
      Eigen::VectorXd g_mu = Eigen::VectorXd::Zero(3);
      Eigen::MatrixXd g_L = Eigen::MatrixXd::Zero(3, 3);
      for (int i = 0; i < n; ++i) {
        const Eigen::VectorXd eta = unit_normals(copy, 3);
        // For row 1 with eta = (1, 1, *): zeta = -1 + 0.5 + 1 = 0.5 and g = -4 * 0.5 = -2, which
        // adds -2 / n to the mean and to elements (1, 0) and (1, 1). The loops stop at c = r
        // because the elements above the diagonal are not parameters.
        for (int r = 0; r < 3; ++r) {
          double zeta = mu(r);
          for (int c = 0; c <= r; ++c)
            zeta += L(r, c) * eta(c);
          const double g = -curvature[r] * zeta;
          g_mu(r) += g / n;
          for (int c = 0; c <= r; ++c)
            g_L(r, c) += g * eta(c) / n;
        }
      }
      // The entropy's share is added once, after averaging, and not once per draw: the pivots 2, 1
      // and 0.5 contribute 0.5, 1 and 2.
      for (int d = 0; d < 3; ++d)
        g_L(d, d) += 1 / L(d, d);
      EXPECT_LT((grad.mean() - g_mu).cwiseAbs().maxCoeff(), 1e-12) << n;
      EXPECT_LT((grad.L_chol() - g_L).cwiseAbs().maxCoeff(), 1e-12) << n;
      // The comparison above would let tiny values through. These elements must be exactly zero,
      // as one non-zero value above the diagonal makes the factor fail the triangle check.
      EXPECT_EQ(grad.L_chol()(0, 1), 0.0);
      EXPECT_EQ(grad.L_chol()(0, 2), 0.0);
      EXPECT_EQ(grad.L_chol()(1, 2), 0.0);
    }
  }
}

TEST(VariationalFamilies, NanInTheFullrankGradientLeavesTheContainerAlone) {
  // A NaN pivot makes the entropy's share 1 / L_dd NaN: set_L_chol's check
  // names the first NaN in reading order, and the container keeps both of
  // its parts, with one draw and with several.
  scripted_model model(2, advi_test::split_density(advi_test::flat_gradient,
                                                   nullptr));
  Eigen::VectorXd theta = vec({0, 0});
  normal_fullrank q(vec({0, 0}));
  // Multiplying is how NaN gets into q, since the constructor refuses it. It reaches the mean and
  // the whole factor.
  q *= nan;
  for (int n : {1, 3}) {
    normal_fullrank grad(vec({4, 5}), mat(2, 2, {1, 0, 2, 3}));
    boost::random::mixmax rng(0u, 1u, 1u, 1u);
    recording_logger logger;
    // The message carries the prefix of set_L_chol, so the error comes from storing the result and
    // not from the draws. Had the NaN been treated as a failed draw, the text would be the one
    // about dropped evaluations.
    EXPECT_EQ(message_of<std::domain_error>(
                  [&] { q.calc_grad(grad, model, theta, n, rng, logger); }),
              "vela::variational::set_L_chol: Cholesky factor[1, 1] is nan, "
              "but must be not nan!");
    // The averaged gradient of the flat density is zero, so a mean stored before the factor was
    // checked would show up here as (0, 0).
    EXPECT_EQ(grad.mean(), vec({4, 5}));
    EXPECT_EQ(grad.L_chol(), mat(2, 2, {1, 0, 2, 3}));
  }
}

TEST(VariationalFamilies, GradientPassesModelTextToTheLogger) {
  // Writes its text without a line end and returns a zero gradient, so no draw fails and three
  // draws mean three evaluations. Each evaluation's text must become its own info entry; text
  // gathered over the draws would arrive as one joined string.
  scripted_model model(2, [](const std::vector<double>&, bool, bool,
                             std::vector<double>* g, std::ostream* msgs) {
    if (g)
      g->assign(g->size(), 0.0);
    *msgs << "hello from the model";
    return 0.0;
  });
  Eigen::VectorXd theta = vec({0, 0});
  normal_meanfield grad(2);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  recording_logger logger;
  normal_meanfield(theta).calc_grad(grad, model, theta, 3, rng, logger);
  EXPECT_EQ(logger.at("info"),
            std::vector<std::string>(3, "hello from the model"));
}

// One failing call and the exact text expected from it. The call is wrapped in a function so that
// it throws inside message_of when the test runs, not while the table is being built.
struct check_case {
  const char* what;
  std::function<void()> run;
  bool invalid_argument;  // else domain_error
  const char* message;
};

class FamilyChecks : public ::testing::TestWithParam<check_case> {};

// An exception of the other type fails as well, because message_of then returns its text prefixed
// with "wrong type: ". A call that does not throw yields "no exception".
TEST_P(FamilyChecks, ThrowsWithItsMessage) {
  const check_case& c = GetParam();
  if (c.invalid_argument)
    EXPECT_EQ(message_of<std::invalid_argument>(c.run), c.message) << c.what;
  else
    EXPECT_EQ(message_of<std::domain_error>(c.run), c.message) << c.what;
}

// Positions in the messages count from 1, so a NaN at C++ index 1 is reported as [2]. Where a call
// breaks two rules at once, the expected text also fixes which check comes first.
const check_case family_checks[] = {
    {"mean-field lengths differ",
     [] { normal_meanfield(vec({1, 2}), vec({0})); }, true,
     "vela::variational::normal_meanfield: Dimension of mean vector (2) and "
     "Dimension of log std vector (1) must match in size"},
    {"mean-field NaN mean",
     [] { normal_meanfield(vec({1, nan}), vec({0, 0})); }, false,
     "vela::variational::normal_meanfield: Mean vector[2] is nan, but must "
     "be not nan!"},
    {"mean-field NaN log std",
     [] { normal_meanfield(vec({1, 2}), vec({nan, 0})); }, false,
     "vela::variational::normal_meanfield: Log std vector[1] is nan, but "
     "must be not nan!"},
    {"mean-field transform length",
     [] { normal_meanfield(vec({1, 2})).transform(vec({1, 2, 3})); }, true,
     "vela::variational::normal_meanfield::transform: Dimension of mean "
     "vector (2) and Dimension of input vector (3) must match in size"},
    {"mean-field transform NaN",
     [] { normal_meanfield(vec({1, 2})).transform(vec({1, nan})); }, false,
     "vela::variational::normal_meanfield::transform: Input vector[2] is "
     "nan, but must be not nan!"},
    {"mean-field set_mu length",
     [] { normal_meanfield(vec({1, 2})).set_mu(vec({1})); }, true,
     "vela::variational::normal_meanfield::set_mu: Dimension of input "
     "vector (1) and Dimension of current vector (2) must match in size"},
    {"mean-field set_omega NaN",
     [] { normal_meanfield(vec({1, 2})).set_omega(vec({nan, 1})); }, false,
     "vela::variational::normal_meanfield::set_omega: Input vector[1] is "
     "nan, but must be not nan!"},
    {"mean-field +=",
     [] {
       normal_meanfield a(2);
       a += normal_meanfield(3);
     },
     true,
     "vela::variational::normal_meanfield::operator+=: Dimension of lhs (2) "
     "and Dimension of rhs (3) must match in size"},
    {"mean-field /=",
     [] {
       normal_meanfield a(2);
       a /= normal_meanfield(1);
     },
     true,
     "vela::variational::normal_meanfield::operator/=: Dimension of lhs (2) "
     "and Dimension of rhs (1) must match in size"},
    {"mean-field sqrt of a negative",
     [] { normal_meanfield(vec({1, -4}), vec({0, 0})).sqrt(); }, false,
     "vela::variational::normal_meanfield: Mean vector[2] is -nan, but must "
     "be not nan!"},
    {"mean-field square of a NaN",
     [] {
       // The multiplication itself accepts the NaN. The error appears when square() builds its
       // result, which is why the message names the class and not the operation.
       normal_meanfield a(vec({1, 2}));
       a *= nan;
       a.square();
     },
     false,
     "vela::variational::normal_meanfield: Mean vector[1] is nan, but must "
     "be not nan!"},
    {"mean-field gradient container",
     [] {
       // The model rejects every point, so this passes only if the sizes are compared before any
       // evaluation; otherwise the dropped-evaluations domain_error would come out instead of
       // invalid_argument.
       scripted_model model(2, advi_test::always_rejects);
       Eigen::VectorXd theta = vec({0, 0});
       normal_meanfield grad(3);
       boost::random::mixmax rng(0u, 1u, 1u, 1u);
       recording_logger logger;
       normal_meanfield(theta).calc_grad(grad, model, theta, 1, rng, logger);
     },
     true,
     "vela::variational::normal_meanfield::calc_grad: Dimension of "
     "elbo_grad (3) and Dimension of variational q (2) must match in size"},
    {"mean-field gradient model size",
     [] {
       scripted_model model(2, advi_test::always_rejects);
       // The model was scripted with 2 variables but the message says 3: the dimension of the
       // model is taken from the length of this vector.
       Eigen::VectorXd theta = vec({0, 0, 0});
       normal_meanfield grad(2);
       boost::random::mixmax rng(0u, 1u, 1u, 1u);
       recording_logger logger;
       normal_meanfield(vec({0, 0})).calc_grad(grad, model, theta, 1, rng,
                                               logger);
     },
     true,
     "vela::variational::normal_meanfield::calc_grad: Dimension of "
     "variational q (2) and Dimension of variables in model (3) must match "
     "in size"},
    {"full-rank NaN mean",
     [] { normal_fullrank(vec({nan, 2}), mat(2, 3, {1, 0, 0, 1, 1, 1})); },
     false,
     "vela::variational::normal_fullrank: Mean vector[1] is nan, but must be "
     "not nan!"},
    {"full-rank factor not square, checked before the triangle",
     [] { normal_fullrank(vec({1, 2}), mat(2, 3, {1, 5, 0, 1, 1, 1})); }, true,
     "vela::variational::normal_fullrank: Expecting a square matrix; rows of "
     "Cholesky factor (2) and columns of Cholesky factor (3) must match in "
     "size"},
    {"full-rank factor not lower triangular",
     [] { normal_fullrank(vec({1, 2}), mat(2, 2, {1, 0.5, 0, 1})); }, false,
     "vela::variational::normal_fullrank: Cholesky factor is not lower "
     "triangular; Cholesky factor[1,2]=0.5"},
    {"full-rank first offending element in column order",
     [] {
       // Both 7 and 8 lie above the diagonal; the message stops at the first one met.
       normal_fullrank(vec({1, 2, 3}), mat(3, 3, {1, 0, 7, 0, 1, 8, 0, 0, 1}));
     },
     false,
     "vela::variational::normal_fullrank: Cholesky factor is not lower "
     "triangular; Cholesky factor[1,3]=7"},
    {"full-rank factor of another size",
     [] { normal_fullrank(vec({1, 2}), Eigen::MatrixXd::Identity(3, 3)); },
     true,
     "vela::variational::normal_fullrank: Dimension of mean vector (2) and "
     "Dimension of Cholesky factor (3) must match in size"},
    {"full-rank NaN in the factor",
     [] { normal_fullrank(vec({1, 2}), mat(2, 2, {1, 0, nan, 1})); }, false,
     "vela::variational::normal_fullrank: Cholesky factor[2, 1] is nan, but "
     "must be not nan!"},
    {"full-rank transform length, input named first",
     [] { normal_fullrank(vec({1, 2})).transform(vec({1, 2, 3})); }, true,
     "vela::variational::normal_fullrank::transform: Dimension of input "
     "vector (3) and Dimension of mean vector (2) must match in size"},
    {"full-rank set_mu checks NaN before size",
     [] { normal_fullrank(vec({1, 2})).set_mu(vec({nan})); }, false,
     "vela::variational::set_mu: Mean vector[1] is nan, but must be not nan!"},
    {"full-rank set_mu length",
     [] { normal_fullrank(vec({1, 2})).set_mu(vec({1})); }, true,
     "vela::variational::set_mu: Dimension of input vector (1) and Dimension "
     "of current vector (2) must match in size"},
    {"full-rank set_L_chol triangle",
     [] { normal_fullrank(vec({1, 2})).set_L_chol(mat(2, 2, {1, -2, 0, 1})); },
     false,
     "vela::variational::set_L_chol: Cholesky factor is not lower "
     "triangular; Cholesky factor[1,2]=-2"},
    {"full-rank =",
     [] {
       // Assignment does not resize: a container keeps the dimension it was built with, and a
       // different size on the right is an error.
       normal_fullrank a(2);
       a = normal_fullrank(3);
     },
     true,
     "vela::variational::normal_fullrank::operator=: Dimension of lhs (2) "
     "and Dimension of rhs (3) must match in size"},
    {"full-rank sqrt of a negative pivot",
     [] {
       // The root is taken element by element, so the zeros off the diagonal stay zero and
       // sqrt(-1) gives the NaN. The expected "-nan" reflects the sign bit that x86 sets on the
       // result of an invalid operation.
       normal_fullrank(vec({1, 2}), mat(2, 2, {1, 0, 0, -1})).sqrt();
     },
     false,
     "vela::variational::normal_fullrank: Cholesky factor[2, 2] is -nan, but "
     "must be not nan!"},
};

INSTANTIATE_TEST_SUITE_P(Messages, FamilyChecks,
                         ::testing::ValuesIn(family_checks),
                         [](const auto& info) { return test_support::case_name(info.param.what); });

TEST(VariationalFamilies, ZeroPivotGivesAnInfiniteEntropyGradient) {
  // d log |L_dd| / d L_dd = 1 / L_dd: infinite at a zero pivot, which the
  // factor check accepts (it refuses NaN only).
  scripted_model model(2, advi_test::split_density(advi_test::flat_gradient,
                                                   nullptr));
  Eigen::VectorXd theta = vec({0, 0});
  // The pivots are 0 and 2. entropy() leaves the zero one out of its sum, but the gradient does
  // divide by it: 1 / 0 gives infinity and 1 / 2 gives 0.5. The flat density adds nothing to
  // either.
  const normal_fullrank q(vec({0, 0}), mat(2, 2, {0, 0, 1, 2}));
  normal_fullrank grad(2);
  boost::random::mixmax rng(0u, 1u, 1u, 1u);
  recording_logger logger;
  q.calc_grad(grad, model, theta, 1, rng, logger);
  EXPECT_EQ(grad.L_chol()(0, 0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(grad.L_chol()(1, 1), 0.5);
}

TEST(VariationalFamilies, FailedAssignmentLeavesTheLeftOperandUnchanged) {
  normal_meanfield a(vec({1, 2}), vec({3, 4}));
  // The size check has to come before the first write. Both parts are compared afterwards, since
  // copying the mean first would leave a container with a new mean and an old omega.
  EXPECT_THROW(a = normal_meanfield(vec({1, 2, 3})), std::invalid_argument);
  EXPECT_EQ(a.mean(), vec({1, 2}));
  EXPECT_EQ(a.omega(), vec({3, 4}));
  normal_fullrank b(vec({1, 2}));
  EXPECT_THROW(b = normal_fullrank(vec({1})), std::invalid_argument);
  EXPECT_EQ(b.L_chol(), Eigen::MatrixXd::Identity(2, 2));
}

TEST(VariationalFamilies, ArithmeticIsElementWise) {
  // The ascent's step mu += c g / (1 + sqrt(h)), worked by hand.
  const normal_meanfield g(vec({2, -6}), vec({4, 0}));
  const normal_meanfield h(vec({9, 16}), vec({1, 4}));
  normal_meanfield q(vec({1, 1}), vec({0, 0}));
  // For the first mean, 0.5 * 2 / (1 + sqrt(9)) = 0.25, giving 1.25; for the second, -3 / (1 +
  // sqrt(16)) = -0.6, giving 0.4. The omegas pass through the same formula with their own g and h.
  q += 0.5 * g / (1.0 + h.sqrt());
  EXPECT_EQ(q.mean(), vec({1 + 0.5 * 2 / 4, 1 - 0.5 * 6 / 5}));
  EXPECT_EQ(q.omega(), vec({0.5 * 4 / 2, 0}));
  EXPECT_EQ(g.square().omega(), vec({16, 0}));
  q.set_to_zero();
  EXPECT_EQ(q.mean(), Eigen::VectorXd::Zero(2));

  // The upper triangle of a factor stays zero through the same step.
  const normal_fullrank gf(vec({1, 1}), mat(2, 2, {1, 0, 3, 4}));
  const normal_fullrank hf(vec({0, 0}), mat(2, 2, {9, 0, 1, 4}));
  normal_fullrank qf(vec({0, 0}));
  // Above the diagonal this is 2 * 0 / (1 + sqrt(0)) = 0. The added 1 is what keeps the triangle
  // intact: without it the division would be 0 / 0, and the NaN would spread into the factor.
  qf += 2.0 * gf / (1.0 + hf.sqrt());
  EXPECT_EQ(qf.L_chol(), mat(2, 2, {1 + 2.0 / 4, 0, 3, 1 + 8.0 / 3}));
  EXPECT_EQ(qf.mean(), vec({2, 2}));
}

}  // namespace
