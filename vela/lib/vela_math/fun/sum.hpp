#ifndef VELA_LIB_VELA_MATH_FUN_SUM_HPP
#define VELA_LIB_VELA_MATH_FUN_SUM_HPP

#include "vela/lib/vela_math/rev/callback_vari.hpp"
#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include <cstddef>
#include <vector>

namespace vela {
namespace math {

/**
 * Sum of differentiable scalars as one node: its value is the plain
 * left-to-right double sum, and its chain() adds the node's adjoint to
 * every summed element, in index order. An empty list gives a constant 0.
 */
template <typename Alloc>
inline var sum(const std::vector<var, Alloc>& terms) {
  const std::size_t n = terms.size();
  if (n == 0) {
    return var(0.0);
  }
  auto** operands
      = ChainableStack::instance_->arena.alloc_array<vari_value<double>*>(n);
  double total = terms[0].val();
  operands[0] = terms[0].vi_;
  for (std::size_t i = 1; i < n; ++i) {
    total += terms[i].val();
    operands[i] = terms[i].vi_;
  }
  return var(make_callback_vari(total, [operands, n](const auto& node) {
    for (std::size_t i = 0; i < n; ++i) {
      operands[i]->adj_ += node.adj_;
    }
  }));
}

/** Sum of doubles, added left to right. */
template <typename Alloc>
inline double sum(const std::vector<double, Alloc>& terms) {
  double total = 0.0;
  for (double t : terms) {
    total += t;
  }
  return total;
}

}  // namespace math
}  // namespace vela

#endif
