#ifndef VELA_LIB_VELA_MATH_REV_START_NESTED_HPP
#define VELA_LIB_VELA_MATH_REV_START_NESTED_HPP

namespace vela {
namespace math {

/**
 * Opens a nested scope on the tape: saves the lengths of the three stacks
 * and the arena position. Either every mark is pushed or, when an array
 * cannot grow (std::bad_alloc), none is.
 */
void start_nested();

}  // namespace math
}  // namespace vela

#endif
