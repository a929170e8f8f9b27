/*
 * Hands out tape memory by advancing next_free through malloc'd blocks; current_block, next_free
 * and current_block_end together describe the fill position. The inline alloc comes here only when
 * the current block lacks room. Nesting and recovery just save, restore or reset those three
 * fields, so blocks obtained inside a scope remain for later use.
 */
#include "vela/lib/vela_math/rev/stack_alloc.hpp"

#include "vela/lib/vela_math/rev/grow_for_one_more.hpp"
#include <cstdlib>

namespace vela {
namespace math {

stack_alloc::stack_alloc() : current_block(0) {
  // Reserving first means the push_backs below cannot throw and lose the malloc'd block.
  blocks.reserve(16);
  block_sizes.reserve(16);
  char* first = static_cast<char*>(std::malloc(initial_block_size));
  if (first == nullptr) {
    throw std::bad_alloc();
  }
  blocks.push_back(first);
  block_sizes.push_back(initial_block_size);
  next_free = first;
  current_block_end = first + initial_block_size;
}

stack_alloc::~stack_alloc() {
  for (char* block : blocks) {
    std::free(block);
  }
}

void* stack_alloc::move_to_next_block(std::size_t len) {
  // Work on a local index: if no block can be obtained, the arena keeps its
  // position and stays usable for recovery.
  std::size_t next = current_block + 1;
  // Kept blocks that are too small are passed over and stay unused until the position moves back.
  while (next < blocks.size() && block_sizes[next] < len) {
    ++next;
  }
  if (next == blocks.size()) {
    // Doubling is capped so that it cannot wrap. After a 65536-byte block, a request for 100000
    // bytes gets 131072 and one for 200000 gets exactly 200000.
    const std::uint64_t last = block_sizes.back();
    const std::uint64_t doubled
        = last > std::numeric_limits<std::uint64_t>::max() / 2
              ? std::numeric_limits<std::uint64_t>::max()
              : 2 * last;
    const std::uint64_t size = doubled > len ? doubled : len;
    if (size > std::numeric_limits<std::size_t>::max()) {
      throw std::bad_alloc();
    }
    // Make room in both arrays first, so that appending cannot fail once
    // the block is obtained.
    internal::grow_for_one_more(blocks);
    internal::grow_for_one_more(block_sizes);
    char* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    blocks.push_back(block);
    block_sizes.push_back(size);
  }
  current_block = next;
  char* start = blocks[next];
  // An exact fit leaves next_free at the block's end, so the next alloc, whatever its length,
  // comes here again.
  next_free = start + len;
  current_block_end = start + block_sizes[next];
  return start;
}

void stack_alloc::start_nested() {
  internal::grow_for_one_more(nested_blocks);
  internal::grow_for_one_more(nested_next_free);
  internal::grow_for_one_more(nested_block_ends);
  nested_blocks.push_back(current_block);
  nested_next_free.push_back(next_free);
  nested_block_ends.push_back(current_block_end);
}

// Needs an open scope, since back() on an empty vector is undefined.
void stack_alloc::recover_nested() {
  current_block = nested_blocks.back();
  nested_blocks.pop_back();
  next_free = nested_next_free.back();
  nested_next_free.pop_back();
  current_block_end = nested_block_ends.back();
  nested_block_ends.pop_back();
}

void stack_alloc::recover_all() noexcept {
  current_block = 0;
  next_free = blocks[0];
  current_block_end = blocks[0] + block_sizes[0];
}

std::size_t stack_alloc::bytes_allocated() const noexcept {
  std::size_t total = 0;
  for (std::uint64_t size : block_sizes) {
    total += static_cast<std::size_t>(size);
  }
  return total;
}

}  // namespace math
}  // namespace vela
