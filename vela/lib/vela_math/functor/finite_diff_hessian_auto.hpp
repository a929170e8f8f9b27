#ifndef VELA_LIB_VELA_MATH_FUNCTOR_FINITE_DIFF_HESSIAN_AUTO_HPP
#define VELA_LIB_VELA_MATH_FUNCTOR_FINITE_DIFF_HESSIAN_AUTO_HPP

#include "vela/lib/vela_math/functor/gradient.hpp"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vela {
namespace math {
namespace internal {

/**
 * Value, gradient and Hessian of a functional f: (Eigen vector of var) ->
 * var, the Hessian by central differences of reverse-mode gradients:
 *   H(i, j) = [g_j(x + e_i h_i) - g_j(x - e_i h_i)] / (4 h_i)
 *           + [g_i(x + e_j h_j) - g_i(x - e_j h_j)] / (4 h_j),
 * the average of the two estimates of the mixed derivative, so H is
 * symmetric. The step h_i = eps^(1/3) max(|x_i|, 1) balances the O(h^2)
 * truncation error of the central difference against its O(eps / h)
 * rounding error (Nocedal and Wright, Numerical Optimization, 2nd ed.,
 * Section 8.1, p. 197). For a quadratic f the estimate is exact up to
 * rounding. Costs 2n + 1 gradients, each in a nested scope of the tape.
 *
 * @param fx out: f(x)
 * @param grad_fx out: the gradient at x
 * @param hess_fx out: the n x n Hessian estimate
 */
template <typename F>
void finite_diff_hessian_auto(
    const F& f, const Eigen::Matrix<double, Eigen::Dynamic, 1>& x, double& fx,
    Eigen::Matrix<double, Eigen::Dynamic, 1>& grad_fx,
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>& hess_fx) {
  using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;
  const Eigen::Index d = x.size();
  hess_fx.resize(d, d);
  gradient(f, x, fx, grad_fx);

  // The cube root of the double machine epsilon.
  const double cbrt_epsilon = 6.0554544523933395e-6;
  std::vector<double> epsilons(static_cast<std::size_t>(d));
  std::vector<vector_d> g_plus(static_cast<std::size_t>(d));
  std::vector<vector_d> g_minus(static_cast<std::size_t>(d));
  vector_d x_temp(x);
  double tmp = 0;
  for (Eigen::Index i = 0; i < d; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    epsilons[k] = cbrt_epsilon * std::max(std::fabs(x(i)), 1.0);
    x_temp(i) = x(i) + epsilons[k];
    gradient(f, x_temp, tmp, g_plus[k]);
    x_temp(i) = x(i);
  }
  for (Eigen::Index i = 0; i < d; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    x_temp(i) = x(i) - epsilons[k];
    gradient(f, x_temp, tmp, g_minus[k]);
    x_temp(i) = x(i);
  }
  for (Eigen::Index i = 0; i < d; ++i) {
    const std::size_t ki = static_cast<std::size_t>(i);
    for (Eigen::Index j = i; j < d; ++j) {
      const std::size_t kj = static_cast<std::size_t>(j);
      hess_fx(j, i) = hess_fx(i, j)
          = (g_plus[kj](i) - g_minus[kj](i)) / (4 * epsilons[kj])
            + (g_plus[ki](j) - g_minus[ki](j)) / (4 * epsilons[ki]);
    }
  }
}

}  // namespace internal
}  // namespace math
}  // namespace vela

#endif
