#ifndef VELA_MODEL_NEW_MODEL_HPP
#define VELA_MODEL_NEW_MODEL_HPP

// The factory through which the driver obtains the compiled model without
// knowing its class, and the model unit's profile map. Both are defined by
// the compiled model's translation unit.

#include "vela/io/var_context.hpp"
#include "vela/lib/vela_math/rev/profiling.hpp"
#include "vela/model/model_base.hpp"

#include <ostream>

// Builds the model on the heap from the data context; the model lives until
// the process ends. A failing constructor frees the memory and its located
// exception leaves unchanged.
vela::model::model_base& new_model(const vela::io::var_context& data_context,
                                   unsigned int seed,
                                   std::ostream* msg_stream);

// The profile map of the model's unit; empty in this system, as the compiled
// model has no profiled block.
vela::math::profile_map& get_vela_profile_data();

#endif
