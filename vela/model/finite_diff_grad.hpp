#ifndef VELA_MODEL_FINITE_DIFF_GRAD_HPP
#define VELA_MODEL_FINITE_DIFF_GRAD_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/model/log_prob_grad.hpp"

#include <cstddef>
#include <ostream>
#include <vector>

namespace vela {
namespace model {

/**
 * Central finite-difference gradient of the double log density:
 *   g[k] = (lp(x + e u_k) - lp(x - e u_k)) / (2 e),
 * whose error is O(e^2) times the third derivative. Exactly 2n model
 * evaluations, in coordinate order; the interrupt is polled once per
 * coordinate. With propto the double density drops every term, so the
 * gradient test uses this without propto.
 *
 * @param gradient output, resized to the length of params_r
 * @param epsilon the step e
 */
template <bool propto, bool jacobian_adjust_transform, class M>
void finite_diff_grad(const M& model, vela::callbacks::interrupt& interrupt,
                      const std::vector<double>& params_r,
                      std::vector<int>& params_i, std::vector<double>& gradient,
                      double epsilon = 1e-6, std::ostream* msgs = nullptr) {
  std::vector<double> perturbed(params_r);
  gradient.resize(params_r.size());
  for (std::size_t k = 0; k < params_r.size(); ++k) {
    interrupt();
    perturbed[k] += epsilon;
    const double lp_plus
        = internal::log_prob_dispatch<propto, jacobian_adjust_transform>(
            model, perturbed, params_i, msgs);
    perturbed[k] = params_r[k] - epsilon;
    const double lp_minus
        = internal::log_prob_dispatch<propto, jacobian_adjust_transform>(
            model, perturbed, params_i, msgs);
    gradient[k] = (lp_plus - lp_minus) / (epsilon + epsilon);
    perturbed[k] = params_r[k];
  }
}

}  // namespace model
}  // namespace vela

#endif
