/*
 * Resets the tape for the next evaluation by emptying its pointer stacks and rewinding the arena,
 * running destructors only for the objects on alloc_stack.
 */
#include "vela/lib/vela_math/rev/recover_memory.hpp"

#include "vela/lib/vela_math/rev/chainable_alloc.hpp"
#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/empty_nested.hpp"
#include <stdexcept>

namespace vela {
namespace math {

void recover_memory() {
  if (!empty_nested()) {
    throw std::logic_error(
        "empty_nested() must be true before calling recover_memory()");
  }
  auto& tape = *ChainableStack::instance_;
  tape.chain_stack.clear();
  tape.no_chain_stack.clear();
  // Clearing a stack drops only pointers, and rewinding the arena runs no destructor, so these
  // objects need an explicit delete.
  for (chainable_alloc* owned : tape.alloc_stack) {
    delete owned;
  }
  tape.alloc_stack.clear();
  tape.arena.recover_all();
}

}  // namespace math
}  // namespace vela
