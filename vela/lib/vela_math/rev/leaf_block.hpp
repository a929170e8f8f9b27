#ifndef VELA_LIB_VELA_MATH_REV_LEAF_BLOCK_HPP
#define VELA_LIB_VELA_MATH_REV_LEAF_BLOCK_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include "vela/lib/vela_math/rev/vari.hpp"
#include <cstddef>
#include <new>

namespace vela {
namespace math {
namespace internal {

/**
 * The leaves of a gradient: n nodes holding values[0], ..., values[n - 1]
 * with adjoint 0, made in one arena allocation and pushed on
 * no_chain_stack in index order, as n leaves made one by one would be;
 * the result points at the first, and leaf i is result[i]. With handles,
 * handles[i] is set to leaf i. One allocation and one growth of the stack
 * replace n of each, and the leaves lie side by side for the passes over
 * them that follow.
 *
 * All or nothing: a failed allocation (std::bad_alloc) leaves the stack
 * and the handles as they were, and the arena usable.
 */
inline vari_value<double>* make_leaf_block(const double* values,
                                           std::size_t n,
                                           var* handles = nullptr) {
  auto& tape = *ChainableStack::instance_;
  auto* leaves = tape.arena.alloc_array<vari_value<double>>(n);
  // One resize, which grows the stack geometrically or throws leaving it
  // as it was.
  auto& stack = tape.no_chain_stack;
  const std::size_t start = stack.size();
  stack.resize(start + n);
  vari_base** slots = stack.data() + start;
  for (std::size_t i = 0; i < n; ++i) {
    vari_value<double>* leaf = ::new (static_cast<void*>(leaves + i))
        vari_value<double>(values[i], vari_value<double>::unstacked{});
    slots[i] = leaf;
    if (handles != nullptr) {
      handles[i].vi_ = leaf;
    }
  }
  return leaves;
}

}  // namespace internal
}  // namespace math
}  // namespace vela

#endif
