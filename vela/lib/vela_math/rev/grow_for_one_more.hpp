#ifndef VELA_LIB_VELA_MATH_REV_GROW_FOR_ONE_MORE_HPP
#define VELA_LIB_VELA_MATH_REV_GROW_FOR_ONE_MORE_HPP

#include <vector>

namespace vela {
namespace math {
namespace internal {

/**
 * Makes sure one push_back on v cannot throw, growing the capacity
 * geometrically. Lets a group of arrays be pushed all together or not at
 * all: reserve every one first, then push.
 */
template <typename T, typename Alloc>
inline void grow_for_one_more(std::vector<T, Alloc>& v) {
  if (v.size() == v.capacity()) {
    v.reserve(v.empty() ? 8 : 2 * v.size());
  }
}

}  // namespace internal
}  // namespace math
}  // namespace vela

#endif
