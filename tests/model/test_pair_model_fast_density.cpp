// The model evaluates both statements of its model block in one pass from
// data prepared once (reciprocal variances, constant terms). These tests
// hold every form of the density to the closed form, written here in long
// double, within a few rounding errors, and its failures to those of the
// two densities evaluated one after the other on the dense covariance
// matrices: exception types and messages, and which points give a value
// that is not finite. The data sets have ordinary, tiny, huge and negative
// scales and zero, subnormal, huge, infinite and NaN data and points; data
// the model refuses (a y or prior_mean that is not finite, a scale whose
// square is not a normal double) must be refused when it is built.

#include "heap_counter.hpp"
#include "test_pair_model_context.hpp"

#include "vela/callbacks/logger.hpp"
#include "vela/lang/rethrow_located.hpp"
#include "vela/lib/vela_math/math.hpp"
#include "vela/model/gradient.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/model/new_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using vela::math::var;
using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;
using vector_v = Eigen::Matrix<var, Eigen::Dynamic, 1>;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

const char* const prior_location
    = " (in 'pair_demo.vela', line 22, column 2 to column 44)";
const char* const likelihood_location
    = " (in 'pair_demo.vela', line 23, column 2 to column 35)";

struct pair_data {
  int D;
  std::vector<double> y, prior_mean, prior_std, y_std;
};

// What one evaluation gave: a value and gradient, or an exception.
struct outcome {
  bool threw = false;
  std::string type;
  std::string what;
  double value = 0.0;
  std::vector<double> gradient;
};

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string describe(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  for (double x : v) {
    s << x << " ";
  }
  return s.str();
}

std::string describe(const outcome& o) {
  std::ostringstream s;
  if (o.threw) {
    s << o.type << ": " << o.what;
  } else {
    s.precision(17);
    s << o.value << " (" << std::hex << bits(o.value) << std::dec << ") [";
    for (double g : o.gradient) {
      s << g << " (" << std::hex << bits(g) << std::dec << ") ";
    }
    s << "]";
  }
  return s.str();
}

// A NaN in an exception's text may print with either sign, as NaNs of
// both signs meet in the data.
std::string without_nan_sign(std::string text) {
  for (std::size_t at = text.find("-nan"); at != std::string::npos;
       at = text.find("-nan", at)) {
    text.erase(at, 1);
  }
  return text;
}

// ---- The closed form, in long double. ----

// One quantity of the closed form: its exact value, the sum of the
// magnitudes of the terms that make it up (what its rounding errors are
// proportional to), and the largest magnitude met on the way, which tells
// whether a double computation of it can overflow.
struct exact_value {
  long double value = 0.0L;
  long double scale = 0.0L;
  long double largest = 0.0L;
};

struct closed_form {
  exact_value lp;
  std::vector<exact_value> gradient;
};

long double magnitude(long double x) { return x < 0 ? -x : x; }

//   lp = sum_i -(theta_i - mu_i)^2 / (2 v1_i) - (y_i - theta_i)^2 / (2 v2_i)
//        [ - log(2 pi) - log(v1_i) / 2 - log(v2_i) / 2 without propto ]
//   d lp / d theta_i = (y_i - theta_i) / v2_i - (theta_i - mu_i) / v1_i
// with v1 = prior_std^2, v2 = y_std^2.
closed_form exact(const pair_data& d, const std::vector<double>& theta,
                  bool propto) {
  const long double half_log_two_pi = 0.918938533204672741780329736406L;
  closed_form c;
  long double q1 = 0.0L;
  long double q2 = 0.0L;
  for (int i = 0; i < d.D; ++i) {
    const long double t = theta[i];
    const long double v1
        = static_cast<long double>(d.prior_std[i]) * d.prior_std[i];
    const long double v2 = static_cast<long double>(d.y_std[i]) * d.y_std[i];
    const long double r1 = t - d.prior_mean[i];
    const long double r2 = d.y[i] - t;
    const long double h1 = r1 / v1;
    const long double h2 = r2 / v2;
    q1 += r1 * h1;
    q2 += r2 * h2;
    exact_value g;
    g.value = h2 - h1;
    g.scale = magnitude(h1) + magnitude(h2);
    g.largest = std::max({magnitude(r1), magnitude(r2), g.scale});
    c.gradient.push_back(g);
    c.lp.value += -0.5L * (r1 * h1 + r2 * h2);
    c.lp.scale += 0.5L * (r1 * h1 + r2 * h2);
    if (!propto) {
      const long double constant = -2 * half_log_two_pi - 0.5L * std::log(v1)
                                   - 0.5L * std::log(v2);
      c.lp.value += constant;
      c.lp.scale += 2 * half_log_two_pi + magnitude(0.5L * std::log(v1))
                    + magnitude(0.5L * std::log(v2));
    }
    c.lp.largest = std::max({c.lp.largest, g.largest, magnitude(r1 * h1),
                             magnitude(r2 * h2), q1, q2});
  }
  c.lp.largest = std::max(c.lp.largest, magnitude(c.lp.value));
  return c;
}

// Within a few rounding errors of the exact value: 8 units of double
// precision of the terms' magnitude, and two of the smallest subnormal for
// terms that underflow. Where a double computation of the quantity could
// overflow, a value that is not finite is accepted too.
bool close_to(double actual, const exact_value& e) {
  const long double dbl_max = std::numeric_limits<double>::max();
  if (e.largest > dbl_max / 16) {
    return !std::isfinite(actual)
           || magnitude(actual - e.value)
                  <= 8 * std::numeric_limits<double>::epsilon() * e.scale;
  }
  return std::isfinite(actual)
         && magnitude(actual - e.value)
                <= 8 * std::numeric_limits<double>::epsilon() * e.scale
                       + 2 * std::numeric_limits<double>::denorm_min();
}

// The model's outcome against the dense evaluation's and the closed form:
// failures must be the dense evaluation's, type and message; values and
// gradients the closed form's.
bool agrees(const outcome& dense, const outcome& actual,
            const closed_form& c) {
  if (dense.threw || actual.threw) {
    return dense.threw == actual.threw && dense.type == actual.type
           && without_nan_sign(dense.what) == without_nan_sign(actual.what);
  }
  if (actual.gradient.size() != dense.gradient.size()
      || !close_to(actual.value, c.lp)) {
    return false;
  }
  for (std::size_t i = 0; i < actual.gradient.size(); ++i) {
    if (!close_to(actual.gradient[i], c.gradient[i])) {
      return false;
    }
  }
  return true;
}

template <typename F>
outcome capture(F&& f) {
  outcome o;
  try {
    f(o);
  } catch (const std::exception& e) {
    o = outcome{};
    o.threw = true;
    o.type = typeid(e).name();
    o.what = e.what();
  }
  return o;
}

// ---- The dense computation, written out here as the reference. ----

Eigen::MatrixXd dense_covariance(const std::vector<double>& scale) {
  const Eigen::Index n = static_cast<Eigen::Index>(scale.size());
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    m(i, i) = scale[i] * scale[i];
  }
  return m;
}

Eigen::Map<const vector_d> view(const std::vector<double>& v) {
  return Eigen::Map<const vector_d>(v.data(),
                                    static_cast<Eigen::Index>(v.size()));
}

// prior + likelihood + 0, each term located as the model locates it.
template <bool propto, typename ThetaT>
auto reference_terms(const pair_data& data, const ThetaT& theta) {
  using T = typename ThetaT::Scalar;
  const Eigen::MatrixXd Sigma_1 = dense_covariance(data.prior_std);
  const Eigen::MatrixXd Sigma_2 = dense_covariance(data.y_std);
  std::vector<T> terms;
  try {
    terms.push_back(vela::math::multi_normal_lpdf<propto>(
        theta, view(data.prior_mean), Sigma_1));
  } catch (const std::exception& e) {
    vela::lang::rethrow_located(e, prior_location);
  }
  try {
    terms.push_back(
        vela::math::multi_normal_lpdf<propto>(view(data.y), theta, Sigma_2));
  } catch (const std::exception& e) {
    vela::lang::rethrow_located(e, likelihood_location);
  }
  terms.push_back(T(0.0));
  return terms;
}

template <bool propto>
outcome reference_double(const pair_data& data,
                         const std::vector<double>& theta) {
  return capture([&](outcome& o) {
    const auto terms = reference_terms<propto>(data, view(theta));
    o.value = 0.0;
    for (double t : terms) {
      o.value += t;
    }
  });
}

template <bool propto>
outcome reference_gradient(const pair_data& data,
                           const std::vector<double>& theta) {
  outcome o = capture([&](outcome& out) {
    vector_v leaves(static_cast<Eigen::Index>(theta.size()));
    for (std::size_t i = 0; i < theta.size(); ++i) {
      leaves(static_cast<Eigen::Index>(i)) = var(theta[i]);
    }
    const var lp = vela::math::sum(reference_terms<propto>(data, leaves));
    out.value = lp.val();
    vela::math::reverse_sweep(lp);
    for (Eigen::Index i = 0; i < leaves.size(); ++i) {
      out.gradient.push_back(leaves(i).adj());
    }
  });
  vela::math::recover_memory();
  return o;
}

// ---- The model's own evaluations. ----

std::unique_ptr<vela::model::model_base> build(const pair_data& data) {
  pair_model_test::test_context context;
  context.integer("N", data.D).integer("D", data.D);
  context.vec("y", data.y).vec("prior_mean", data.prior_mean);
  context.vec("prior_std", data.prior_std).vec("y_std", data.y_std);
  return std::unique_ptr<vela::model::model_base>(&new_model(context, 0, nullptr));
}

template <bool propto, bool jacobian>
outcome model_double(const vela::model::model_base& model,
                     std::vector<double> theta) {
  return capture([&](outcome& o) {
    std::vector<int> params_i;
    if constexpr (propto && jacobian) {
      o.value = model.log_prob_propto_jacobian(theta, params_i);
    } else if constexpr (propto) {
      o.value = model.log_prob_propto(theta, params_i);
    } else if constexpr (jacobian) {
      o.value = model.log_prob_jacobian(theta, params_i);
    } else {
      o.value = model.log_prob(theta, params_i);
    }
  });
}

outcome model_double_eigen(const vela::model::model_base& model,
                           const std::vector<double>& theta) {
  return capture([&](outcome& o) {
    vector_d x = view(theta);
    o.value = model.log_prob(x);
  });
}

template <bool propto>
outcome model_log_prob_grad(const vela::model::model_base& model,
                            const std::vector<double>& theta) {
  return capture([&](outcome& o) {
    std::vector<int> params_i;
    o.value = vela::model::log_prob_grad<propto, true>(model, theta, params_i,
                                                       o.gradient);
  });
}

outcome model_log_prob_grad_eigen(const vela::model::model_base& model,
                                  const std::vector<double>& theta) {
  return capture([&](outcome& o) {
    vector_d g;
    o.value = vela::model::log_prob_grad<true, true>(model, view(theta), g);
    o.gradient.assign(g.data(), g.data() + g.size());
  });
}

outcome model_nested_gradient(const vela::model::model_base& model,
                              const std::vector<double>& theta) {
  return capture([&](outcome& o) {
    vela::callbacks::logger logger;
    vector_d g;
    vela::model::gradient(model, view(theta), o.value, g, logger);
    o.gradient.assign(g.data(), g.data() + g.size());
  });
}

// ---- Random data sets. ----

class case_generator {
 public:
  explicit case_generator(std::uint64_t seed) : rng_(seed) {}

  pair_data data() {
    static const int sizes[] = {0, 1, 1, 2, 2, 3, 4, 5, 7, 16, 17, 33};
    static const double special_rates[] = {0.0, 0.0, 0.03, 0.1, 0.3};
    pair_data d;
    d.D = sizes[pick(std::size(sizes))];
    rate_ = special_rates[pick(std::size(special_rates))];
    for (int i = 0; i < d.D; ++i) {
      d.y.push_back(location());
      d.prior_mean.push_back(location());
      d.prior_std.push_back(scale());
      d.y_std.push_back(scale());
    }
    return d;
  }

  std::vector<double> theta(int D) {
    std::vector<double> t;
    for (int i = 0; i < D; ++i) {
      t.push_back(location());
    }
    return t;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  double ordinary() {
    const double magnitude
        = std::pow(10.0, std::uniform_real_distribution<double>(-3, 3)(rng_));
    return std::normal_distribution<double>(0.0, 1.0)(rng_) * magnitude;
  }
  bool special() {
    return std::uniform_real_distribution<double>(0, 1)(rng_) < rate_;
  }
  // Scales whose squares are the smallest normal, tiny, huge, just below
  // the largest double; negative scales.
  double scale() {
    static const double pool[] = {1.4916681462400413e-154, 1e-150, 1e154,
                                  1.3407807929942596e154,  -2.5,   1.0,
                                  -1e-100};
    return special() ? pool[pick(std::size(pool))] : ordinary();
  }
  // Locations and points: huge values whose differences overflow, zeros of
  // both signs, infinities and NaN.
  double location() {
    static const double pool[] = {0.0,  -0.0,  1e308, -1e308, 1.5e308,
                                  inf,  -inf,  nan,   5e-324, -1e-300};
    return special() ? pool[pick(std::size(pool))] : ordinary();
  }

  std::mt19937_64 rng_;
  double rate_ = 0.0;
};

bool refused_when_built(const pair_data& d) {
  for (int i = 0; i < d.D; ++i) {
    if (!std::isfinite(d.y[i]) || !std::isfinite(d.prior_mean[i])
        || !std::isnormal(d.prior_std[i] * d.prior_std[i])
        || !std::isnormal(d.y_std[i] * d.y_std[i])) {
      return true;
    }
  }
  return false;
}

// Every form of the model at one point against the dense evaluation and
// the closed form; returns whether the point had a value.
bool check_point(const pair_data& data, const vela::model::model_base& model,
                 const std::vector<double>& theta, const std::string& where) {
  const outcome full = reference_double<false>(data, theta);
  const outcome propto = reference_double<true>(data, theta);
  const outcome grad_propto = reference_gradient<true>(data, theta);
  const outcome grad_full = reference_gradient<false>(data, theta);
  const closed_form exact_full = exact(data, theta, false);
  const closed_form exact_propto = exact(data, theta, true);
  // The double forms with propto drop every term.
  const closed_form zero{};
  const struct {
    const char* form;
    const outcome& expected;
    const closed_form& closed;
    outcome actual;
  } checks[] = {
      {"log_prob", full, exact_full, model_double<false, false>(model, theta)},
      {"log_prob_jacobian", full, exact_full,
       model_double<false, true>(model, theta)},
      {"log_prob_propto", propto, zero, model_double<true, false>(model, theta)},
      {"log_prob_propto_jacobian", propto, zero,
       model_double<true, true>(model, theta)},
      {"log_prob (Eigen)", full, exact_full, model_double_eigen(model, theta)},
      {"log_prob_grad", grad_propto, exact_propto,
       model_log_prob_grad<true>(model, theta)},
      {"log_prob_grad (Eigen)", grad_propto, exact_propto,
       model_log_prob_grad_eigen(model, theta)},
      {"log_prob_grad (full)", grad_full, exact_full,
       model_log_prob_grad<false>(model, theta)},
      {"gradient", grad_propto, exact_propto,
       model_nested_gradient(model, theta)},
  };
  for (const auto& check : checks) {
    EXPECT_TRUE(agrees(check.expected, check.actual, check.closed))
        << where << ", D = " << data.D << ", " << check.form << "\n  y "
        << describe(data.y) << "\n  prior_mean " << describe(data.prior_mean)
        << "\n  prior_std " << describe(data.prior_std) << "\n  y_std "
        << describe(data.y_std) << "\n  theta " << describe(theta)
        << "\n  dense    " << describe(check.expected) << "\n  actual   "
        << describe(check.actual) << "\n  exact    "
        << static_cast<double>(check.closed.lp.value);
  }
  // The double density and the differentiable one are one computation.
  if (!full.threw) {
    const outcome from_grad = checks[7].actual;
    EXPECT_EQ(bits(checks[0].actual.value), bits(from_grad.value)) << where;
  }
  return !grad_propto.threw;
}

TEST(PairModelFastDensity, AgreesWithTheClosedFormAndTheDenseFailures) {
  case_generator gen(20261227);
  int refused = 0;
  int evaluated = 0;
  int failed = 0;
  for (int c = 0; c < 1500; ++c) {
    const pair_data data = gen.data();
    if (refused_when_built(data)) {
      EXPECT_THROW(build(data), std::domain_error) << "case " << c;
      ++refused;
      continue;
    }
    const auto model = build(data);
    for (int p = 0; p < 4; ++p) {
      const bool had_value = check_point(data, *model, gen.theta(data.D),
                                         "case " + std::to_string(c)
                                             + " point " + std::to_string(p));
      ++(had_value ? evaluated : failed);
    }
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
  // The table must exercise every outcome in earnest.
  EXPECT_GT(refused, 100);
  EXPECT_GT(evaluated, 1000);
  EXPECT_GT(failed, 300);
}

// Fixed cases at the edges of the one-pass evaluation, each against the
// dense evaluation and the closed form.
TEST(PairModelFastDensity, AgreesOnSpecialCases) {
  const double tiny_normal = 1.4916681462400413e-154;  // square ~ 2.2e-308
  const double huge = 1.3407807929942596e154;          // square ~ 1.8e308
  const struct {
    const char* what;
    std::vector<double> prior_std;
    std::vector<double> y;
    std::vector<double> theta;
  } cases[] = {
      {"smallest normal variances", {tiny_normal, -tiny_normal, 1.0},
       {1, 2, 3}, {0.5, -0.5, 0}},
      {"variances whose reciprocals are subnormal", {huge, 1e154, 2.0},
       {1e150, -3e153, 1}, {0.5, 2e153, 0}},
      {"overflowing difference", {1.0, 2.0}, {-1e308, 1}, {1.5e308, 0}},
      {"overflowing quadratic form", {1e-100, 1.0}, {1e200, 1}, {-1e200, 0}},
      {"infinite point", {1.0, 2.0}, {1, 2}, {inf, 0}},
      {"NaN point", {1.0, 2.0}, {1, 2}, {0, nan}},
      {"subnormal differences", {1.0, 3.0, 0.5, 2.0, 1.0},
       {5e-324, 0, -1e-310, 1, 2}, {0, -5e-324, 1e-310, 1, 2}},
      {"repeated scales", {2.0, 1.0, 2.0, 1.0}, {1, 2, 3, 4}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    pair_data data;
    data.D = static_cast<int>(c.prior_std.size());
    data.prior_std = c.prior_std;
    data.y = c.y;
    data.prior_mean.assign(c.y.size(), 0.5);
    data.y_std.assign(c.y.size(), 1.0);
    data.y_std.back() = tiny_normal;
    const auto model = build(data);
    check_point(data, *model, c.theta, c.what);
  }
}

// Long vectors of ordinary values, where the sums have many terms.
TEST(PairModelFastDensity, AgreesWithTheClosedFormOnLongVectors) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal;
  for (int D : {97, 1000, 4099}) {
    pair_data data;
    data.D = D;
    std::vector<double> theta;
    for (int i = 0; i < D; ++i) {
      data.y.push_back(3 * normal(rng));
      data.prior_mean.push_back(normal(rng));
      data.prior_std.push_back(std::exp(normal(rng)));
      data.y_std.push_back(std::exp(normal(rng)));
      theta.push_back(2 * normal(rng));
    }
    const auto model = build(data);
    const closed_form propto = exact(data, theta, true);
    const closed_form full = exact(data, theta, false);
    const outcome grad = model_log_prob_grad<true>(*model, theta);
    const outcome nested = model_nested_gradient(*model, theta);
    const outcome value = model_double<false, false>(*model, theta);
    ASSERT_FALSE(grad.threw || nested.threw || value.threw) << D;
    EXPECT_TRUE(close_to(grad.value, propto.lp)) << D;
    EXPECT_TRUE(close_to(nested.value, propto.lp)) << D;
    EXPECT_TRUE(close_to(value.value, full.lp)) << D;
    for (int i = 0; i < D; ++i) {
      EXPECT_TRUE(close_to(grad.gradient[i], propto.gradient[i])) << D << " " << i;
      EXPECT_EQ(bits(nested.gradient[i]), bits(grad.gradient[i])) << D << " " << i;
    }
  }
}

TEST(PairModelFastDensity, EvaluationsMakeNoHeapAllocation) {
  pair_data data;
  data.D = 50;
  for (int i = 0; i < data.D; ++i) {
    data.y.push_back(0.1 * i);
    data.prior_mean.push_back(-0.05 * i);
    data.prior_std.push_back(1.0 + 0.01 * i);
    data.y_std.push_back(2.0 - 0.01 * i);
  }
  const auto model = build(data);
  std::vector<double> theta(data.D, 0.25);
  std::vector<int> params_i;
  std::vector<double> grad;
  vector_d x = view(theta);
  vector_d g;
  double f = 0.0;
  vela::callbacks::logger logger;
  // First calls grow the arena and the kept vectors.
  vela::model::log_prob_grad<true, true>(*model, theta, params_i, grad);
  vela::model::log_prob_grad<true, true>(*model, x, g);
  vela::model::gradient(*model, x, f, g, logger);
  model->log_prob(theta, params_i);

  const std::size_t before = heap_counter::allocations();
  for (int i = 0; i < 10; ++i) {
    vela::model::log_prob_grad<true, true>(*model, theta, params_i, grad);
    vela::model::log_prob_grad<true, true>(*model, x, g);
    vela::model::gradient(*model, x, f, g, logger);
    model->log_prob(theta, params_i);
    model->log_prob_propto(x);
  }
  EXPECT_EQ(heap_counter::allocations() - before, 0u);
}

}  // namespace
