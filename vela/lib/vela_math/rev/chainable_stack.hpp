#ifndef VELA_LIB_VELA_MATH_REV_CHAINABLE_STACK_HPP
#define VELA_LIB_VELA_MATH_REV_CHAINABLE_STACK_HPP

#include "vela/lib/vela_math/rev/autodiff_stack_singleton.hpp"

namespace vela {
namespace math {

class vari_base;
class chainable_alloc;

/** The tape holder over this library's node and owned-object bases. */
using ChainableStack = AutodiffStackSingleton<vari_base, chainable_alloc>;

}  // namespace math
}  // namespace vela

#endif
