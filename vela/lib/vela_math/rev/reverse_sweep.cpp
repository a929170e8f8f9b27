/*
 * Seeds the root and walks chain_stack backwards, so a node passes its adjoint on only after later
 * nodes built from it have added theirs.
 */
#include "vela/lib/vela_math/rev/reverse_sweep.hpp"

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include <cstddef>

namespace vela {
namespace math {

void reverse_sweep(const var& root) {
  root.vi_->adj_ = 1.0;
  auto& tape = *ChainableStack::instance_;
  const std::size_t start = tape.nested_chain_sizes.empty()
                                ? 0
                                : tape.nested_chain_sizes.back();
  // Counting one above the index keeps the unsigned i from wrapping when start is 0.
  for (std::size_t i = tape.chain_stack.size(); i > start; --i) {
    tape.chain_stack[i - 1]->chain();
  }
}

}  // namespace math
}  // namespace vela
