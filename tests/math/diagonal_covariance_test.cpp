// A diagonal covariance prepared once (diagonal_covariance) must give what
// the dense n x n matrix gives the density on every evaluation, bit for
// bit: values, gradients, exception types and messages, including the
// entry the factor check reports. The cases stress the pivot order: tied
// variances, zeros, subnormal, infinite and NaN entries, in lengths that
// fill several levels of the pivot search.

#include "tape_state.hpp"
#include "vela/lib/vela_math/math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace vela::math;
using var_vector = Eigen::Matrix<var, Eigen::Dynamic, 1>;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The outcome of one evaluation: a value and gradient, or an exception.
struct outcome {
  bool threw = false;
  std::string what;
  std::vector<double> numbers;
};

template <typename F>
outcome capture(F&& f) {
  outcome o;
  try {
    f(o.numbers);
  } catch (const std::exception& e) {
    o = outcome{};
    o.threw = true;
    o.what = std::string(typeid(e).name()) + ": " + e.what();
  }
  test::reset_tape();
  return o;
}

// Where NaNs of both signs meet, the sign of the result depends on how the
// compiler ordered a commutative operation, so only NaN-ness is compared;
// every other bit must agree.
bool same(const outcome& a, const outcome& b) {
  if (a.threw != b.threw || a.numbers.size() != b.numbers.size()) {
    return false;
  }
  if (a.threw) {
    auto unsigned_nan = [](std::string s) {
      for (auto at = s.find("-nan"); at != std::string::npos;
           at = s.find("-nan", at)) {
        s.erase(at, 1);
      }
      return s;
    };
    return unsigned_nan(a.what) == unsigned_nan(b.what);
  }
  for (std::size_t i = 0; i < a.numbers.size(); ++i) {
    if (bits(a.numbers[i]) != bits(b.numbers[i])
        && !(std::isnan(a.numbers[i]) && std::isnan(b.numbers[i]))) {
      return false;
    }
  }
  return true;
}

std::string describe(const outcome& o) {
  if (o.threw) {
    return o.what;
  }
  std::ostringstream s;
  s.precision(17);
  for (double x : o.numbers) {
    s << x << " ";
  }
  return s.str();
}

var_vector leaves(const Eigen::VectorXd& x) {
  var_vector v(x.size());
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    v(i) = var(x(i));
  }
  return v;
}

// The three forms the pair model evaluates: both operands double (full
// density), the random variable differentiable, the location
// differentiable; the last two with the constants dropped.
template <typename Covariance>
std::vector<outcome> evaluate(const Eigen::VectorXd& y,
                              const Eigen::VectorXd& mu,
                              const Covariance& sigma) {
  std::vector<outcome> out;
  out.push_back(capture([&](std::vector<double>& n) {
    n.push_back(multi_normal_lpdf<false>(y, mu, sigma));
  }));
  out.push_back(capture([&](std::vector<double>& n) {
    var_vector x = leaves(y);
    var lp = multi_normal_lpdf<true>(x, mu, sigma);
    reverse_sweep(lp);
    n.push_back(lp.val());
    for (Eigen::Index i = 0; i < x.size(); ++i) n.push_back(x(i).adj());
  }));
  out.push_back(capture([&](std::vector<double>& n) {
    var_vector x = leaves(mu);
    var lp = multi_normal_lpdf<false>(y, x, sigma);
    reverse_sweep(lp);
    n.push_back(lp.val());
    for (Eigen::Index i = 0; i < x.size(); ++i) n.push_back(x(i).adj());
  }));
  return out;
}

class generator {
 public:
  explicit generator(std::uint64_t seed) : rng_(seed) {}

  // Variances as the model makes them, squares of scales: mostly drawn
  // from a few values so that ties are common, with zeros, subnormal,
  // smallest-normal, overflowing and NaN squares mixed in.
  Eigen::VectorXd variances(Eigen::Index n, double special_rate) {
    static const double ties[] = {1.0, 2.0, 0.5, 4.0};
    static const double special[] = {0.0,    -0.0, 1e-160, 1e-170,
                                     1.4916681462400413e-154,
                                     5e-324, 1e160, inf,   -inf,
                                     nan,    -nan};
    Eigen::VectorXd d(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      double s;
      if (uniform() < special_rate) {
        s = special[pick(std::size(special))];
      } else if (uniform() < 0.5) {
        s = ties[pick(std::size(ties))];
      } else {
        s = std::pow(10.0, 3.0 * (2.0 * uniform() - 1.0));
      }
      d(i) = s * s;
    }
    return d;
  }

  // Points with an infinity now and then, so the solve's NaN spreading,
  // which follows the pivot order, is compared too.
  Eigen::VectorXd point(Eigen::Index n, double infinity_rate) {
    Eigen::VectorXd x(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      x(i) = uniform() < infinity_rate ? (uniform() < 0.5 ? inf : -inf)
                                       : 4.0 * uniform() - 2.0;
    }
    return x;
  }

  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  double uniform() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
  }

 private:
  std::mt19937_64 rng_;
};

TEST(DiagonalCovariance, MatchesTheDenseMatrixBitForBit) {
  generator gen(16);
  static const Eigen::Index sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 33, 64, 130};
  static const double special_rates[] = {0.0, 0.02, 0.1, 0.4};
  int passed = 0;
  int failed = 0;
  for (int c = 0; c < 3000; ++c) {
    const Eigen::Index n = sizes[gen.pick(std::size(sizes))];
    const Eigen::VectorXd d
        = gen.variances(n, special_rates[gen.pick(std::size(special_rates))]);
    const Eigen::MatrixXd dense = d.asDiagonal();
    const diagonal_covariance prepared(d);
    ASSERT_EQ(prepared.rows(), n);
    const Eigen::VectorXd y = gen.point(n, c % 4 == 0 ? 0.1 : 0.0);
    const Eigen::VectorXd mu = gen.point(n, 0.0);
    const std::vector<outcome> expected = evaluate(y, mu, dense);
    const std::vector<outcome> actual = evaluate(y, mu, prepared);
    for (std::size_t form = 0; form < expected.size(); ++form) {
      ASSERT_TRUE(same(expected[form], actual[form]))
          << "case " << c << " form " << form << " n " << n << "\n  d "
          << d.transpose() << "\n  y " << y.transpose() << "\n  expected "
          << describe(expected[form]) << "\n  actual   "
          << describe(actual[form]);
      (expected[form].threw ? failed : passed) += 1;
    }
  }
  // Both outcomes must be exercised in earnest.
  EXPECT_GT(passed, 2000);
  EXPECT_GT(failed, 2000);
}

TEST(DiagonalCovariance, ReportsTheLastPivotOfTheFailedFactorisation) {
  // Eigen pivots on the largest remaining entry: for (0, 4, 1) D is
  // (4, 1, 0), so the check reports 0. Behind an infinite pivot every later
  // pivot is a - 0 * (inf * 0), the processor's default NaN, whose sign bit
  // is set. A NaN in the first position stops the factorisation at once,
  // leaving the diagonal as it was. A subnormal pivot passes the check.
  const struct {
    std::vector<double> d;
    const char* last;
  } cases[] = {{{0.0, 4.0, 1.0}, "0"},
               {{1.0, inf, 2.0}, "-nan"},
               {{nan, 3.0}, "3"},
               {{1e-320, 2.0}, ""}};
  for (const auto& c : cases) {
    const Eigen::VectorXd d
        = Eigen::Map<const Eigen::VectorXd>(c.d.data(), c.d.size());
    const diagonal_covariance prepared(d);
    if (*c.last == '\0') {
      EXPECT_NO_THROW(prepared.rethrow_check_failure());
      continue;
    }
    try {
      prepared.rethrow_check_failure();
      ADD_FAILURE() << "no failure for " << d.transpose();
    } catch (const std::domain_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("multi_normal_lpdf: LDLT_Factor of covariance "
                            "parameter is not positive definite.  last "
                            "conditional variance is ")
                    + c.last + ".");
    }
  }
}

TEST(DiagonalCovariance, RefusesADiagonalThatIsNotOfSquares) {
  for (double bad : {-1.0, -0.0, -inf}) {
    const Eigen::VectorXd d = Eigen::VectorXd::Constant(2, bad);
    EXPECT_THROW(diagonal_covariance{d}, std::invalid_argument) << bad;
  }
}

}  // namespace
