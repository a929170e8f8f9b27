#ifndef VELA_LIB_VELA_MATH_REV_REVERSE_SWEEP_HPP
#define VELA_LIB_VELA_MATH_REV_REVERSE_SWEEP_HPP

#include "vela/lib/vela_math/rev/var.hpp"

namespace vela {
namespace math {

/**
 * Reverse pass from root: sets root's adjoint to 1 (an assignment) and
 * calls chain() on every node of chain_stack made since the innermost open
 * nested scope started (the whole stack at top level), newest first.
 * Adjoints are not reset beforehand: a differentiation starts from fresh
 * nodes, whose adjoints are 0.
 */
void reverse_sweep(const var& root);

}  // namespace math
}  // namespace vela

#endif
