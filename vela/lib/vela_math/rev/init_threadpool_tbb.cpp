#include "vela/lib/vela_math/rev/init_threadpool_tbb.hpp"

#include <tbb/global_control.h>

namespace vela {
namespace math {

tbb::task_arena& init_threadpool_tbb(int /*num_threads*/) {
  static tbb::global_control tbb_gc(
      tbb::global_control::max_allowed_parallelism, 1);
  static tbb::task_arena tbb_arena(1, 1);
  // initialize() runs once; later calls return at once.
  tbb_arena.initialize();
  return tbb_arena;
}

}  // namespace math
}  // namespace vela
