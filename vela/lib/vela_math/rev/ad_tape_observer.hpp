#ifndef VELA_LIB_VELA_MATH_REV_AD_TAPE_OBSERVER_HPP
#define VELA_LIB_VELA_MATH_REV_AD_TAPE_OBSERVER_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include <tbb/task_scheduler_observer.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vela {
namespace math {

/**
 * Gives every thread that enters the task scheduler a tape holder and
 * removes it when the thread leaves. The constructing thread gets its
 * holder at construction, before observation starts. Since the tape is one
 * process-wide storage, only the first holder ever made creates (and at
 * its destruction frees) it; the others share it.
 *
 * Each observer guards its own map with its own mutex.
 */
class ad_tape_observer : public tbb::task_scheduler_observer {
 public:
  ad_tape_observer();
  ~ad_tape_observer() override;
  ad_tape_observer(const ad_tape_observer&) = delete;
  ad_tape_observer& operator=(const ad_tape_observer&) = delete;

  /** Adds a holder for the calling thread unless it has one already. */
  void on_scheduler_entry(bool worker) override;
  /** Removes (destroys) the calling thread's holder, if any. */
  void on_scheduler_exit(bool worker) override;

 private:
  std::unordered_map<std::thread::id, std::unique_ptr<ChainableStack>>
      thread_tapes;
  std::mutex thread_tapes_mutex;
};

}  // namespace math
}  // namespace vela

#endif
