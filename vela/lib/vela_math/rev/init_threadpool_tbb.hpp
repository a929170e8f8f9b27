#ifndef VELA_LIB_VELA_MATH_REV_INIT_THREADPOOL_TBB_HPP
#define VELA_LIB_VELA_MATH_REV_INIT_THREADPOOL_TBB_HPP

#include <tbb/task_arena.h>

namespace vela {
namespace math {

/**
 * Caps the task scheduler to one thread, once per process: a global
 * control of maximum parallelism 1 and a task arena of concurrency 1 with
 * one slot reserved for the master thread. Both are function statics,
 * made on the first call and destroyed at exit. The tape is one unlocked
 * global, so no second thread may ever run a task.
 *
 * The thread count argument is accepted for callers that pass their
 * setting, and ignored: the cap is always 1.
 */
tbb::task_arena& init_threadpool_tbb(int num_threads = 1);

}  // namespace math
}  // namespace vela

#endif
