// The log density of the compiled pair model in its sixteen forms, checked
// against the closed form of two independent diagonal normals:
//   log N(x | m, diag(s^2)) = sum_i [ -log(2 pi)/2 - log s_i
//                                     - (x_i - m_i)^2 / (2 s_i^2) ].

#include "tests/model/test_pair_model_context.hpp"
#include "vela/lib/vela_math/math.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using pair_model_test::one_dim_data;
using pair_model_test::test_context;
using pair_model_test::two_dim_data;

namespace {

using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;
using vector_v = Eigen::Matrix<vela::math::var, Eigen::Dynamic, 1>;
using model_base = vela::model::model_base;

using pair_model_test::make_model;

// Closed form of the normal log density with diagonal covariance; with
// propto only the quadratic part stays.
double diag_normal_lpdf(const std::vector<double>& x,
                        const std::vector<double>& m,
                        const std::vector<double>& s, bool propto) {
  const double pi = 3.14159265358979323846;
  double lp = 0.0;
  // Only the size of x drives the loop, so m and s must be at least as long.
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double z = (x[i] - m[i]) / s[i];
    lp += -0.5 * z * z;
    // The scales are data, so log s_i is constant in theta and can go together with the 2 pi term
    // under propto.
    if (!propto) lp += -0.5 * std::log(2.0 * pi) - std::log(s[i]);
  }
  return lp;
}

// Gradient of the same sum of prior and likelihood with respect to theta:
// -(theta - m) / s^2 + (y - theta) / t^2.
std::vector<double> closed_gradient(const std::vector<double>& theta,
                                    const std::vector<double>& y,
                                    const std::vector<double>& m,
                                    const std::vector<double>& s,
                                    const std::vector<double>& t) {
  std::vector<double> g(theta.size());
  // For the second coordinate of the two-dimensional example, theta = 0, m = 1, s = 0.5, y = -0.5
  // and t = 1 give 1 / 0.25 - 0.5 = 3.5.
  for (std::size_t i = 0; i < theta.size(); ++i)
    g[i] = -(theta[i] - m[i]) / (s[i] * s[i]) +
           (y[i] - theta[i]) / (t[i] * t[i]);
  return g;
}

// Four of the sixteen forms; the rest come from crossing these with double or var scalars and with
// std::vector or Eigen input.
enum class form { full, jacobian, propto, propto_jacobian };
const form kForms[] = {form::full, form::jacobian, form::propto,
                       form::propto_jacobian};
const char* name_of(form f) {
  switch (f) {
    case form::full: return "log_prob";
    case form::jacobian: return "log_prob_jacobian";
    case form::propto: return "log_prob_propto";
    default: return "log_prob_propto_jacobian";
  }
}
bool is_propto(form f) { return f == form::propto || f == form::propto_jacobian; }

// Taking x by value gives a modifiable local copy, which the mutable Eigen::Map below needs, and
// leaves shared constants such as kTheta untouched.
double eval_double(const model_base& m, form f, std::vector<double> x,
                   bool std_vector_form) {
  if (std_vector_form) {
    std::vector<int> ints;
    switch (f) {
      case form::full: return m.log_prob(x, ints, nullptr);
      case form::jacobian: return m.log_prob_jacobian(x, ints, nullptr);
      case form::propto: return m.log_prob_propto(x, ints, nullptr);
      default: return m.log_prob_propto_jacobian(x, ints, nullptr);
    }
  }
  vector_d v = Eigen::Map<vector_d>(x.data(), x.size());
  switch (f) {
    case form::full: return m.log_prob(v, nullptr);
    case form::jacobian: return m.log_prob_jacobian(v, nullptr);
    case form::propto: return m.log_prob_propto(v, nullptr);
    default: return m.log_prob_propto_jacobian(v, nullptr);
  }
}

vela::math::var eval_var(const model_base& m, form f, vector_v& v,
                         bool std_vector_form) {
  if (std_vector_form) {
    // Copies of the var handles, not fresh variables: the result must stay connected to the
    // elements of v, because the gradient is taken with respect to those.
    std::vector<vela::math::var> x(v.data(), v.data() + v.size());
    std::vector<int> ints;
    switch (f) {
      case form::full: return m.log_prob(x, ints, nullptr);
      case form::jacobian: return m.log_prob_jacobian(x, ints, nullptr);
      case form::propto: return m.log_prob_propto(x, ints, nullptr);
      default: return m.log_prob_propto_jacobian(x, ints, nullptr);
    }
  }
  switch (f) {
    case form::full: return m.log_prob(v, nullptr);
    case form::jacobian: return m.log_prob_jacobian(v, nullptr);
    case form::propto: return m.log_prob_propto(v, nullptr);
    default: return m.log_prob_propto_jacobian(v, nullptr);
  }
}

// Packs the model, form and container choice into the one-argument callable that the gradient
// routine differentiates. It holds the model by reference, so it must not outlive it.
struct var_functor {
  const model_base& model;
  form f;
  bool std_vector_form;
  vela::math::var operator()(vector_v& v) const {
    return eval_var(model, f, v, std_vector_form);
  }
};

// Value and gradient of one differentiable form, through the tape.
void eval_gradient(const model_base& m, form f, bool std_vector_form,
                   const std::vector<double>& x, double& fx,
                   vector_d& grad) {
  const vector_d xv = Eigen::Map<const vector_d>(x.data(), x.size());
  vela::math::gradient(var_functor{m, f, std_vector_form}, xv, fx, grad);
}

// Turns the outcome of f into one string, so that a single comparison covers exception type and
// message. Catching by reference lets typeid see the dynamic type, and the match is exact: a class
// derived from the expected one is reported as a wrong type. A normal return gives "no exception",
// which equals none of the expected messages.
template <typename F>
std::string located_text(F&& f, const std::type_info& type) {
  try {
    f();
  } catch (const std::exception& e) {
    if (typeid(e) != type) return std::string("wrong type: ") + e.what();
    return e.what();
  }
  return "no exception";
}

// These repeat the values in two_dim_data(): the closed form reads them here while the model reads
// the context, so a change to one must be made in the other.
const std::vector<double> kY{1.0, -0.5}, kMean{0.0, 1.0}, kStd{2.0, 0.5},
    kYStd{1.0, 1.0}, kTheta{0.0, 0.0};

}  // namespace

TEST(PairModelDensity, DoubleFormsMatchTheClosedForm) {
  auto model = make_model(two_dim_data());
  const double full = diag_normal_lpdf(kTheta, kMean, kStd, false) +
                      diag_normal_lpdf(kY, kTheta, kYStd, false);
  // Pins the helper to a fixed number before it judges the model. Four terms of -0.9189385 give
  // -3.6757541, the scale logs cancel (-log 2 - log 0.5 = 0), and the quadratic parts add -2 for
  // the prior and -0.625 for the likelihood.
  ASSERT_NEAR(full, -6.300754132818691, 1e-14);
  for (form f : kForms) {
    for (bool std_form : {false, true}) {
      SCOPED_TRACE(std::string(name_of(f)) + (std_form ? " std" : " Eigen"));
      const double lp = eval_double(*model, f, kTheta, std_form);
      if (is_propto(f)) {
        // Nothing depends on a differentiable operand, so every term goes.
        EXPECT_EQ(lp, 0.0);
      } else {
        // The Jacobian forms are held to the same value as the plain ones, so the parameters must
        // contribute no change-of-variables term.
        EXPECT_NEAR(lp, full, 1e-14);
      }
    }
  }
}

TEST(PairModelDensity, VarFormsMatchTheClosedFormValueAndGradient) {
  auto model = make_model(two_dim_data());
  const std::vector<double> grad =
      closed_gradient(kTheta, kY, kMean, kStd, kYStd);
  // Exact comparison works because every operand and result is a short binary fraction: 0 + 1 = 1
  // and 4 - 0.5 = 3.5.
  ASSERT_EQ(grad, (std::vector<double>{1.0, 3.5}));
  const double full = diag_normal_lpdf(kTheta, kMean, kStd, false) +
                      diag_normal_lpdf(kY, kTheta, kYStd, false);
  const double propto = diag_normal_lpdf(kTheta, kMean, kStd, true) +
                        diag_normal_lpdf(kY, kTheta, kYStd, true);
  // The quadratic parts alone: -0.5 * (-2)^2 = -2 from the prior, then -0.5 and -0.125 from the
  // likelihood.
  ASSERT_EQ(propto, -2.625);
  for (form f : kForms) {
    for (bool std_form : {false, true}) {
      SCOPED_TRACE(std::string(name_of(f)) + (std_form ? " std" : " Eigen"));
      double fx = 0.0;
      vector_d g;
      eval_gradient(*model, f, std_form, kTheta, fx, g);
      // With var parameters propto drops only the constants and keeps the quadratic part, unlike
      // the double forms, which give zero.
      EXPECT_NEAR(fx, is_propto(f) ? propto : full, 1e-14);
      // Fatal on mismatch, because the next lines index g.
      ASSERT_EQ(g.size(), 2);
      EXPECT_NEAR(g(0), grad[0], 1e-14);
      EXPECT_NEAR(g(1), grad[1], 1e-14);
    }
  }
}

TEST(PairModelDensity, GradientAwayFromTheOriginMatchesTheClosedForm) {
  test_context data = two_dim_data();
  const std::vector<double> y{0.3, 2.0, -1.0}, m{1.0, -2.0, 0.5},
      s{0.7, 1.5, 3.0}, t{0.2, 1.0, 4.0}, theta{-0.4, 0.9, 2.5};
  // Overwrites D and all four vectors together, as their lengths must agree. N stays 2, so the
  // case also relies on the model sizing these vectors by D.
  data.integer("D", 3).vec("y", y).vec("prior_mean", m).vec("prior_std", s)
      .vec("y_std", t);
  auto model = make_model(data);
  const std::vector<double> grad = closed_gradient(theta, y, m, s, t);
  double fx = 0.0;
  vector_d g;
  eval_gradient(*model, form::propto_jacobian, false, theta, fx, g);
  // The tolerance is wider than in the tests above because the values are no longer exact binary
  // fractions and some are larger: the first gradient entry is 1.4 / 0.49 + 0.7 / 0.04, about
  // 20.4.
  EXPECT_NEAR(fx, diag_normal_lpdf(theta, m, s, true) +
                      diag_normal_lpdf(y, theta, t, true), 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(g(i), grad[i], 1e-12);
  EXPECT_NEAR(eval_double(*model, form::full, theta, false),
              diag_normal_lpdf(theta, m, s, false) +
                  diag_normal_lpdf(y, theta, t, false),
              1e-12);
}

TEST(PairModelDensity, OneDimensionalExample) {
  auto model = make_model(one_dim_data());
  // Each term is -log(2 pi)/2 (the density's double constant) plus its
  // quadratic part: 0 for the prior, -1/2 for the likelihood.
  const double half_log_2pi = -0.9189385332046728;
  // Grouped as prior plus likelihood, each term finished first: the checks below compare doubles
  // exactly, and another order of additions could round differently.
  const double expected = half_log_2pi + (half_log_2pi - 0.5);
  EXPECT_EQ(eval_double(*model, form::full, {0.0}, false), expected);
  EXPECT_EQ(eval_double(*model, form::jacobian, {0.0}, true), expected);
  EXPECT_EQ(eval_double(*model, form::propto, {0.0}, false), 0.0);
  double fx = 0.0;
  vector_d g;
  eval_gradient(*model, form::propto, false, {0.0}, fx, g);
  EXPECT_EQ(fx, -0.5);
  // The prior pulls with -(0 - 0) / 1 = 0 and the likelihood with (1 - 0) / 1 = 1.
  EXPECT_EQ(g(0), 1.0);
  eval_gradient(*model, form::full, true, {0.0}, fx, g);
  EXPECT_EQ(fx, expected);
  EXPECT_EQ(g(0), 1.0);
}

TEST(PairModelDensity, ReadsOnlyTheFirstDInputValues) {
  auto model = make_model(two_dim_data());
  const double lp2 = eval_double(*model, form::full, {0.25, -0.75}, false);
  // The trailing 99.0 would change the result visibly if it were read. Equality is exact because
  // the first two values must lead to the same computation.
  EXPECT_EQ(eval_double(*model, form::full, {0.25, -0.75, 99.0}, false), lp2);
  EXPECT_EQ(eval_double(*model, form::full, {0.25, -0.75, 99.0}, true), lp2);
}

TEST(PairModelDensity, BadPointsFailAtTheStatementThatRejectsThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both statements call multi_normal_lpdf, so this suffix is what shows which of them threw.
  const std::string prior_loc =
      " (in 'pair_demo.vela', line 22, column 2 to column 44)";
  const std::string lik_loc =
      " (in 'pair_demo.vela', line 23, column 2 to column 35)";
  struct bad_point {
    const char* label;
    std::vector<double> theta;
    test_context data;
    // std::type_info cannot be copied, hence the reference; the objects that typeid yields live
    // until the program ends, so it stays valid.
    const std::type_info& type;
    std::string message;
  };
  // The rows follow the order of evaluation: reading the parameters, then the prior, then the
  // likelihood. Theta is the random variable in the prior, where infinity is allowed, but the
  // location in the likelihood, where it must be finite. Indices in the messages count from one,
  // so a NaN at theta[1] is reported as [2].
  const std::vector<bad_point> cases = {
      {"input shorter than D", {0.0}, two_dim_data(), typeid(std::runtime_error),
       "Exception: no more scalars to read (in 'pair_demo.vela', line 18, "
       "column 4 to column 20)"},
      {"NaN in theta", {0.0, nan}, two_dim_data(), typeid(std::domain_error),
       "Exception: multi_normal_lpdf: Random variable[2] is nan, but must be "
       "not nan!" + prior_loc},
      {"infinite theta passes the prior, fails the likelihood's location",
       {inf, 0.0}, two_dim_data(), typeid(std::domain_error),
       "Exception: multi_normal_lpdf: Location parameter[1] is inf, but must "
       "be finite!" + lik_loc},
  };
  for (const auto& c : cases) {
    // Built outside located_text, since the data in each row is valid: an exception from
    // construction ends the test instead of passing for a density failure.
    auto model = make_model(c.data);
    for (form f : kForms) {
      for (bool std_form : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + ", " + name_of(f) +
                     (std_form ? " std" : " Eigen"));
        // The double propto forms run every check before they drop the
        // terms, so they fail too.
        EXPECT_EQ(located_text([&] { eval_double(*model, f, c.theta, std_form); },
                               c.type),
                  c.message);
        // The same message is required from the var forms, so each row covers all sixteen.
        double fx = 0.0;
        vector_d g;
        EXPECT_EQ(located_text(
                      [&] { eval_gradient(*model, f, std_form, c.theta, fx, g); },
                      c.type),
                  c.message);
      }
    }
  }
}
