/*
 * Undoes one start_nested by popping one entry from each mark array and cutting the matching stack
 * back to it, so scopes close innermost first.
 */
#include "vela/lib/vela_math/rev/recover_memory_nested.hpp"

#include "vela/lib/vela_math/rev/chainable_alloc.hpp"
#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/empty_nested.hpp"
#include <cstddef>
#include <stdexcept>

namespace vela {
namespace math {

void recover_memory_nested() {
  if (empty_nested()) {
    throw std::logic_error(
        "empty_nested() must be false before calling recover_memory_nested()");
  }
  auto& tape = *ChainableStack::instance_;
  tape.chain_stack.resize(tape.nested_chain_sizes.back());
  tape.nested_chain_sizes.pop_back();
  tape.no_chain_stack.resize(tape.nested_no_chain_sizes.back());
  tape.nested_no_chain_sizes.pop_back();
  const std::size_t start = tape.nested_alloc_starts.back();
  // With a mark of 3 and 5 entries, indices 3 and 4 are deleted and the first 3 stay for the
  // enclosing scope.
  for (std::size_t i = start; i < tape.alloc_stack.size(); ++i) {
    delete tape.alloc_stack[i];
  }
  tape.alloc_stack.resize(start);
  tape.nested_alloc_starts.pop_back();
  tape.arena.recover_nested();
}

}  // namespace math
}  // namespace vela
