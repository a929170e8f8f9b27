#ifndef VELA_LIB_VELA_MATH_REV_STACK_ALLOC_HPP
#define VELA_LIB_VELA_MATH_REV_STACK_ALLOC_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace vela {
namespace math {

/**
 * The tape's arena: a list of malloc'd blocks filled by bumping a pointer.
 * Nothing is freed one by one; a recovery moves the fill position back
 * (to block 0, or to the position saved when a nested scope opened) and
 * the blocks are refilled. Blocks are released only when the arena dies.
 *
 * Growth: a new block is twice the size of the last block, or the request
 * if that is larger, so a steady workload stops obtaining memory after its
 * first evaluations.
 */
class stack_alloc {
 public:
  /** Size of the first block; later blocks double from it. */
  static constexpr std::size_t initial_block_size = 65536;

  /** Obtains the first block; throws std::bad_alloc if malloc fails. */
  stack_alloc();
  ~stack_alloc();
  stack_alloc(const stack_alloc&) = delete;
  stack_alloc& operator=(const stack_alloc&) = delete;

  /**
   * Returns len bytes of the arena. No rounding is applied: callers ask for
   * multiples of 8 bytes, which keeps every result 8-byte aligned. A request
   * that would end exactly at the end of the current block moves on.
   */
  void* alloc(std::size_t len) {
    // Same decision as "next_free + len >= current_block_end", written as a
    // difference so that no pointer past the block is ever formed.
    if (__builtin_expect(
            len >= static_cast<std::size_t>(current_block_end - next_free),
            0)) {
      return move_to_next_block(len);
    }
    char* result = next_free;
    next_free += len;
    return result;
  }

  /**
   * Returns room for n objects of type T (not constructed). The byte count
   * is rounded up to a multiple of 8 so that a short array of a narrow type
   * cannot misalign the allocations after it.
   */
  template <typename T>
  T* alloc_array(std::size_t n) {
    static_assert(alignof(T) <= 8, "the arena aligns to 8 bytes");
    if (n > (std::numeric_limits<std::size_t>::max() - 7) / sizeof(T)) {
      throw std::bad_alloc();
    }
    const std::size_t bytes = (n * sizeof(T) + 7) & ~static_cast<std::size_t>(7);
    return static_cast<T*>(alloc(bytes));
  }

  /** Saves the fill position for a nested scope; pushes all or nothing. */
  void start_nested();

  /** Returns to the position saved by the matching start_nested. */
  void recover_nested();

  /** Returns to the start of block 0; every block stays for reuse. */
  void recover_all() noexcept;

  // Read-only views for diagnostics and tests.
  std::size_t block_count() const noexcept { return blocks.size(); }
  std::size_t block_size(std::size_t i) const { return block_sizes.at(i); }
  const char* block_begin(std::size_t i) const { return blocks.at(i); }
  std::size_t current_block_index() const noexcept { return current_block; }
  const char* position() const noexcept { return next_free; }
  const char* end_of_current_block() const noexcept {
    return current_block_end;
  }
  std::size_t nesting_depth() const noexcept { return nested_blocks.size(); }
  /** Total bytes obtained from the system. */
  std::size_t bytes_allocated() const noexcept;

 private:
  /** Out-of-line slow path of alloc: finds or obtains a block of at least
   * len bytes. Leaves the arena unchanged if a block cannot be obtained. */
  void* move_to_next_block(std::size_t len);

  std::vector<char*> blocks;
  std::vector<std::uint64_t> block_sizes;
  std::uint64_t current_block;
  char* current_block_end;
  char* next_free;
  std::vector<std::uint64_t> nested_blocks;
  std::vector<char*> nested_next_free;
  std::vector<char*> nested_block_ends;
};

}  // namespace math
}  // namespace vela

#endif
