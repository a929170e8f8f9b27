#ifndef VELA_LIB_VELA_MATH_FUNCTOR_GRADIENT_HPP
#define VELA_LIB_VELA_MATH_FUNCTOR_GRADIENT_HPP

#include "vela/lib/vela_math/rev/recover_memory_nested.hpp"
#include "vela/lib/vela_math/rev/reverse_sweep.hpp"
#include "vela/lib/vela_math/rev/start_nested.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include <Eigen/Core>

namespace vela {
namespace math {

/**
 * Value fx = f(x) and gradient grad_fx = df/dx of a functional
 * f: (Eigen vector of var) -> var, by one reverse sweep inside a nested
 * scope of the tape. The scope is closed on every exit, so the tape is
 * left as it was found, even while its top level or an outer scope holds
 * nodes.
 *
 * fx and grad_fx are written only once everything that can throw has run:
 * when f, the sweep or an allocation throws, they are left unchanged and
 * the exception passes on unchanged (a std::domain_error from f rejects a
 * sampler's proposal, and the sampler keeps its previous values).
 */
template <typename F>
void gradient(const F& f, const Eigen::Matrix<double, Eigen::Dynamic, 1>& x,
              double& fx, Eigen::Matrix<double, Eigen::Dynamic, 1>& grad_fx) {
  start_nested();
  try {
    const Eigen::Index n = x.size();
    // Leaves, made in index order; Eigen throws std::bad_alloc for a count
    // whose byte size does not fit.
    Eigen::Matrix<var, Eigen::Dynamic, 1> x_var(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      x_var.coeffRef(i) = var(x.coeff(i));
    }
    const var fx_var = f(x_var);
    reverse_sweep(fx_var);
    if (grad_fx.size() == n) {
      for (Eigen::Index i = 0; i < n; ++i) {
        grad_fx.coeffRef(i) = x_var.coeff(i).adj();
      }
    } else {
      // A fresh vector, swapped in, so that a failed allocation leaves
      // grad_fx untouched.
      Eigen::Matrix<double, Eigen::Dynamic, 1> g(n);
      for (Eigen::Index i = 0; i < n; ++i) {
        g.coeffRef(i) = x_var.coeff(i).adj();
      }
      grad_fx.swap(g);
    }
    fx = fx_var.val();
  } catch (...) {
    recover_memory_nested();
    throw;
  }
  recover_memory_nested();
}

}  // namespace math
}  // namespace vela

#endif
