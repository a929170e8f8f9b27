#ifndef VELA_LIB_VELA_MATH_REV_EMPTY_NESTED_HPP
#define VELA_LIB_VELA_MATH_REV_EMPTY_NESTED_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"

namespace vela {
namespace math {

/** True when no nested scope is open on the tape. */
inline bool empty_nested() {
  return ChainableStack::instance_->nested_chain_sizes.empty();
}

}  // namespace math
}  // namespace vela

#endif
