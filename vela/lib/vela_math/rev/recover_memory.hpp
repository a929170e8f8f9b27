#ifndef VELA_LIB_VELA_MATH_REV_RECOVER_MEMORY_HPP
#define VELA_LIB_VELA_MATH_REV_RECOVER_MEMORY_HPP

namespace vela {
namespace math {

/**
 * Empties the whole tape: both node stacks, the owned objects (deleted
 * first to last) and the arena, which restarts at block 0 with every block
 * kept. Throws std::logic_error, changing nothing, while a nested scope is
 * open.
 */
void recover_memory();

}  // namespace math
}  // namespace vela

#endif
