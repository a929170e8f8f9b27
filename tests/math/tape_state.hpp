/*
 * Gives the tape tests a snapshot of the global tape that can be compared and printed, and a reset
 * that unwinds it. A test takes one snapshot before an action and one after, then compares single
 * fields or the whole.
 */
#ifndef TESTS_MATH_TAPE_STATE_HPP
#define TESTS_MATH_TAPE_STATE_HPP

#include "vela/lib/vela_math/rev.hpp"
#include <cstddef>
#include <ostream>

namespace vela {
namespace math {
namespace test {

// Everything a recovery must restore, read from the one tape.
struct tape_state {
  std::size_t chain;
  std::size_t no_chain;
  // Number of objects the tape owns and deletes on recovery.
  std::size_t alloc;
  // Number of nested scopes open.
  std::size_t depth;
  std::size_t block;
  const char* position;
  const char* block_end;
  // Recovery keeps blocks for reuse, so a test whose scope spilled into a new block has to set
  // this equal before comparing whole snapshots.
  std::size_t block_count;

  static tape_state now() {
    const auto& tape = *ChainableStack::instance_;
    // The values are matched to the fields by position, and several share a type, so a reordered
    // field would be filled wrongly without an error.
    return {tape.chain_stack.size(),         tape.no_chain_stack.size(),
            tape.alloc_stack.size(),         tape.nested_chain_sizes.size(),
            tape.arena.current_block_index(), tape.arena.position(),
            tape.arena.end_of_current_block(), tape.arena.block_count()};
  }

  bool operator==(const tape_state& o) const {
    return chain == o.chain && no_chain == o.no_chain && alloc == o.alloc
           && depth == o.depth && block == o.block && position == o.position
           && block_end == o.block_end && block_count == o.block_count;
  }
};

inline std::ostream& operator<<(std::ostream& os, const tape_state& s) {
  // The position is cast to a void pointer because streaming a char pointer would print the
  // arena's bytes as text.
  return os << "{chain " << s.chain << ", no_chain " << s.no_chain
            << ", alloc " << s.alloc << ", depth " << s.depth << ", block "
            << s.block << ", position " << static_cast<const void*>(s.position)
            << ", blocks " << s.block_count << "}";
}

// Leaves every test with an empty top-level tape, whatever it did.
inline void reset_tape() {
  // Scopes must be closed first, because recover_memory throws while one is open.
  while (!empty_nested()) {
    recover_memory_nested();
  }
  recover_memory();
}

}  // namespace test
}  // namespace math
}  // namespace vela

#endif
