// The model evaluates its density with covariances prepared once (checks
// and factorisation); these tests hold it to the dense computation, which
// checks and factorises both matrices on every evaluation, bit for bit:
// values, gradients, exception types and messages, over data sets with
// ordinary, tiny, huge and negative scales and with zero, subnormal,
// infinite and NaN data and points. (Scales whose squares are not normal
// doubles are refused with the data; the factorisation's handling of such
// variances is held to the dense one in the math tests.)

#include "heap_counter.hpp"
#include "test_pair_model_context.hpp"

#include "vela/callbacks/logger.hpp"
#include "vela/lang/rethrow_located.hpp"
#include "vela/lib/vela_math/math.hpp"
#include "vela/model/gradient.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/model/new_model.hpp"

#include <gtest/gtest.h>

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

// The sign of a NaN made where NaNs of both signs meet (a datum of -NaN
// beside one of NaN) depends on how the compiler orders the operands of a
// commutative operation, so it differs between builds of the same dense
// computation; every other bit must agree.
bool same_bits(double a, double b) {
  return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

std::string without_nan_sign(std::string text) {
  for (std::size_t at = text.find("-nan"); at != std::string::npos;
       at = text.find("-nan", at)) {
    text.erase(at, 1);
  }
  return text;
}

bool same(const outcome& a, const outcome& b) {
  if (a.threw != b.threw) {
    return false;
  }
  if (a.threw) {
    return a.type == b.type
           && without_nan_sign(a.what) == without_nan_sign(b.what);
  }
  if (!same_bits(a.value, b.value) || a.gradient.size() != b.gradient.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.gradient.size(); ++i) {
    // Both adjoints are sums that start from +0, so zeros agree in sign too.
    if (!same_bits(a.gradient[i], b.gradient[i])) {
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

TEST(PairModelFastDensity, MatchesTheDenseComputationBitForBit) {
  case_generator gen(20261227);
  int compared = 0;
  int succeeded = 0;
  for (int c = 0; c < 1500; ++c) {
    const pair_data data = gen.data();
    const auto model = build(data);
    for (int p = 0; p < 4; ++p) {
      const std::vector<double> theta = gen.theta(data.D);
      const outcome full = reference_double<false>(data, theta);
      const outcome propto = reference_double<true>(data, theta);
      const outcome grad_propto = reference_gradient<true>(data, theta);
      const outcome grad_full = reference_gradient<false>(data, theta);
      const struct {
        const char* form;
        outcome expected;
        outcome actual;
      } checks[] = {
          {"log_prob", full, model_double<false, false>(*model, theta)},
          {"log_prob_jacobian", full, model_double<false, true>(*model, theta)},
          {"log_prob_propto", propto, model_double<true, false>(*model, theta)},
          {"log_prob_propto_jacobian", propto,
           model_double<true, true>(*model, theta)},
          {"log_prob (Eigen)", full, model_double_eigen(*model, theta)},
          {"log_prob_grad", grad_propto,
           model_log_prob_grad<true>(*model, theta)},
          {"log_prob_grad (Eigen)", grad_propto,
           model_log_prob_grad_eigen(*model, theta)},
          {"log_prob_grad (full)", grad_full,
           model_log_prob_grad<false>(*model, theta)},
          {"gradient", grad_propto, model_nested_gradient(*model, theta)},
      };
      for (const auto& check : checks) {
        ++compared;
        ASSERT_TRUE(same(check.expected, check.actual))
            << "case " << c << " point " << p << " D = " << data.D << ", "
            << check.form << "\n  y " << describe(data.y) << "\n  prior_mean "
            << describe(data.prior_mean) << "\n  prior_std "
            << describe(data.prior_std) << "\n  y_std " << describe(data.y_std)
            << "\n  theta " << describe(theta) << "\n  expected " << describe(check.expected)
            << "\n  actual   " << describe(check.actual);
      }
      succeeded += !grad_propto.threw;
    }
  }
  // The table must exercise both outcomes in earnest.
  EXPECT_GT(succeeded, 1000);
  EXPECT_GT(compared - 9 * succeeded, 9 * 1000);
}

// Fixed cases of the factorisation's special paths, each against the
// dense computation.
TEST(PairModelFastDensity, MatchesTheDenseComputationOnSpecialCovariances) {
  const double tiny_normal = 1.4916681462400413e-154;  // square ~ 2.2e-308
  const struct {
    const char* what;
    std::vector<double> prior_std;
    std::vector<double> y;
    std::vector<double> theta;
  } cases[] = {
      {"smallest normal variances", {tiny_normal, -tiny_normal, 1.0},
       {1, 2, 3}, {0.5, -0.5, 0}},
      {"infinite datum", {1.0, 2.0, 3.0}, {1, inf, 3}, {0, 0, 0}},
      {"overflowing difference", {1.0, 2.0}, {-1e308, 1}, {1.5e308, 0}},
      {"infinite point", {1.0, 2.0}, {1, 2}, {inf, 0}},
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
    EXPECT_TRUE(same(reference_double<false>(data, c.theta),
                     model_double<false, false>(*model, c.theta)))
        << c.what << ": " << describe(reference_double<false>(data, c.theta))
        << " vs " << describe(model_double<false, false>(*model, c.theta));
    EXPECT_TRUE(same(reference_gradient<true>(data, c.theta),
                     model_log_prob_grad<true>(*model, c.theta)))
        << c.what << ": "
        << describe(reference_gradient<true>(data, c.theta)) << " vs "
        << describe(model_log_prob_grad<true>(*model, c.theta));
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
