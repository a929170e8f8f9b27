#ifndef VELA_LIB_VELA_MATH_REV_ARENA_ALLOCATOR_HPP
#define VELA_LIB_VELA_MATH_REV_ARENA_ALLOCATOR_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include <cstddef>

namespace vela {
namespace math {

/**
 * Standard allocator over the tape's arena. Deallocation does nothing: a
 * container using it is valid until the next recovery that covers its
 * memory, and growing it leaves the old storage idle in the arena.
 */
template <typename T>
struct arena_allocator {
  using value_type = T;

  arena_allocator() noexcept = default;
  template <typename U>
  arena_allocator(const arena_allocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    return ChainableStack::instance_->arena.template alloc_array<T>(n);
  }
  void deallocate(T* /*p*/, std::size_t /*n*/) noexcept {}
};

template <typename T, typename U>
constexpr bool operator==(const arena_allocator<T>&,
                          const arena_allocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
constexpr bool operator!=(const arena_allocator<T>&,
                          const arena_allocator<U>&) noexcept {
  return false;
}

}  // namespace math
}  // namespace vela

#endif
