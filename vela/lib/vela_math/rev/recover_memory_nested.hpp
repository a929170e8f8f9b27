#ifndef VELA_LIB_VELA_MATH_REV_RECOVER_MEMORY_NESTED_HPP
#define VELA_LIB_VELA_MATH_REV_RECOVER_MEMORY_NESTED_HPP

namespace vela {
namespace math {

/**
 * Drops what the innermost nested scope added: the stacks return to their
 * saved lengths (owned objects above the mark are deleted in increasing
 * order) and the arena to its saved position. Throws std::logic_error,
 * changing nothing, at top level.
 */
void recover_memory_nested();

}  // namespace math
}  // namespace vela

#endif
