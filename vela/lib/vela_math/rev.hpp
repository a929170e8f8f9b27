#ifndef VELA_LIB_VELA_MATH_REV_HPP
#define VELA_LIB_VELA_MATH_REV_HPP

// The autodiff core: the tape, its nodes and handles, nested scopes,
// recovery, the reverse sweep, the closure nodes, the partials propagator
// and the tape holders. Including it gives the unit its own tape observer.
#include "vela/lib/vela_math/rev/ad_tape_observer.hpp"
#include "vela/lib/vela_math/rev/arena_allocator.hpp"
#include "vela/lib/vela_math/rev/autodiff_stack_singleton.hpp"
#include "vela/lib/vela_math/rev/callback_vari.hpp"
#include "vela/lib/vela_math/rev/chainable_alloc.hpp"
#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/empty_nested.hpp"
#include "vela/lib/vela_math/rev/global_observer.hpp"
#include "vela/lib/vela_math/rev/init_threadpool_tbb.hpp"
#include "vela/lib/vela_math/rev/leaf_block.hpp"
#include "vela/lib/vela_math/rev/partials_propagator.hpp"
#include "vela/lib/vela_math/rev/recover_memory.hpp"
#include "vela/lib/vela_math/rev/recover_memory_nested.hpp"
#include "vela/lib/vela_math/rev/reverse_pass_callback.hpp"
#include "vela/lib/vela_math/rev/reverse_sweep.hpp"
#include "vela/lib/vela_math/rev/scalar_traits.hpp"
#include "vela/lib/vela_math/rev/stack_alloc.hpp"
#include "vela/lib/vela_math/rev/start_nested.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include "vela/lib/vela_math/rev/vari.hpp"

#endif
