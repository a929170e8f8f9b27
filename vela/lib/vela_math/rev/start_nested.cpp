/*
 * Records where each stack and the arena stand so that recover_memory_nested can cut back to that
 * point; nothing already on the tape is moved.
 */
#include "vela/lib/vela_math/rev/start_nested.hpp"

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/grow_for_one_more.hpp"

namespace vela {
namespace math {

void start_nested() {
  auto& tape = *ChainableStack::instance_;
  // Everything that can fail happens before the first push.
  internal::grow_for_one_more(tape.nested_chain_sizes);
  internal::grow_for_one_more(tape.nested_no_chain_sizes);
  internal::grow_for_one_more(tape.nested_alloc_starts);
  // The arena may still throw while growing its own arrays, so it goes before the pushes below.
  tape.arena.start_nested();
  tape.nested_chain_sizes.push_back(tape.chain_stack.size());
  tape.nested_no_chain_sizes.push_back(tape.no_chain_stack.size());
  tape.nested_alloc_starts.push_back(tape.alloc_stack.size());
}

}  // namespace math
}  // namespace vela
