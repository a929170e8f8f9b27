#ifndef VELA_LIB_VELA_MATH_REV_GLOBAL_OBSERVER_HPP
#define VELA_LIB_VELA_MATH_REV_GLOBAL_OBSERVER_HPP

#include "vela/lib/vela_math/rev/ad_tape_observer.hpp"

namespace vela {
namespace math {
namespace {

// One observer per translation unit that includes the autodiff core. Its
// static initialisation gives the main thread a holder before main runs:
// the first unit initialised (the compiled model's, which is linked first)
// creates the tape and frees it when it is destroyed, last, at exit.
ad_tape_observer global_observer;

}  // namespace
}  // namespace math
}  // namespace vela

#endif
