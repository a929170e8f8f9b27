#ifndef VELA_MODEL_GRAD_HESS_LOG_PROB_HPP
#define VELA_MODEL_GRAD_HESS_LOG_PROB_HPP

#include "vela/model/log_prob_grad.hpp"

#include <cstddef>
#include <ostream>
#include <vector>

namespace vela {
namespace model {

/**
 * The log density, its gradient and a finite-difference Hessian built from
 * gradients at perturbed points (Newton's method uses it).
 *
 * Each row d is the five-point central difference of the gradient along
 * coordinate d, with step h = 0.001:
 *   dg/dx_d ~ [g(x - 2h) - 8 g(x - h) + 8 g(x + h) - g(x + 2h)] / (12 h).
 * Half of that estimate is added to entry (d, s) and half to (s, d), so the
 * result is symmetric; the formula is exact for a linear gradient, hence
 * for a Gaussian density. One call makes 1 + 4n gradient evaluations.
 *
 * @param hessian output, n * n entries, entry (r, s) at r * n + s
 * @return the log density at the point
 */
template <bool propto, bool jacobian_adjust_transform, class M>
double grad_hess_log_prob(const M& model, const std::vector<double>& params_r,
                          std::vector<int>& params_i,
                          std::vector<double>& gradient,
                          std::vector<double>& hessian,
                          std::ostream* msgs = nullptr) {
  // Step 0.001 balances truncation against rounding for gradients of order
  // one; the perturbations are -2h, -h, h, 2h and the weights 0.5 * c / h
  // for the five-point coefficients c = (1/12, -2/3, 2/3, -1/12).
  static const double perturbations[4] = {-0.002, -0.001, 0.001, 0.002};
  static const double half_weights[4]
      = {41.666666666666664, -333.3333333333333, 333.3333333333333,
         -41.666666666666664};

  const double result = log_prob_grad<propto, jacobian_adjust_transform>(
      model, params_r, params_i, gradient, msgs);
  const std::size_t n = params_r.size();
  hessian.assign(n * n, 0.0);
  std::vector<double> perturbed(params_r);
  std::vector<double> grad_perturbed(n, 0.0);
  for (std::size_t d = 0; d < n; ++d) {
    for (int k = 0; k < 4; ++k) {
      perturbed[d] = params_r[d] + perturbations[k];
      log_prob_grad<propto, jacobian_adjust_transform>(
          model, perturbed, params_i, grad_perturbed);
      for (std::size_t s = 0; s < n; ++s) {
        hessian[d * n + s] += half_weights[k] * grad_perturbed[s];
        hessian[s * n + d] += half_weights[k] * grad_perturbed[s];
      }
    }
    perturbed[d] = params_r[d];
  }
  return result;
}

}  // namespace model
}  // namespace vela

#endif
