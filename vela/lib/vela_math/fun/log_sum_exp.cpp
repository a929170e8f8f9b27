#include "vela/lib/vela_math/fun/log_sum_exp.hpp"

#include <cmath>
#include <limits>

namespace vela {
namespace math {
namespace {

// log(1 + exp(d)), stable for large d: d + log1p(exp(-d)) when d > 0.
double log1p_exp(double d) noexcept {
  if (d > 0.0) {
    return d + std::log1p(std::exp(-d));
  }
  const double e = std::exp(d);
  if (std::isnan(e)) {
    return e;
  }
  return std::log1p(e);
}

}  // namespace

double log_sum_exp(double a, double b) noexcept {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (a == -inf) {
    return b;
  }
  if (a == inf && b == inf) {
    return inf;
  }
  if (a > b) {
    return a + log1p_exp(b - a);
  }
  return b + log1p_exp(a - b);
}

}  // namespace math
}  // namespace vela
