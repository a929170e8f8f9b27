#include "vela/lib/vela_math/rev/ad_tape_observer.hpp"

#include "vela/lib/vela_math/rev/chainable_alloc.hpp"
#include "vela/lib/vela_math/rev/vari.hpp"
#include <utility>

namespace vela {
namespace math {

ad_tape_observer::ad_tape_observer() : thread_tapes(1) {
  thread_tapes.max_load_factor(1.0f);
  on_scheduler_entry(true);
  observe(true);
}

ad_tape_observer::~ad_tape_observer() {
  observe(false);
  for (auto& entry : thread_tapes) {
    entry.second.reset();
  }
}

void ad_tape_observer::on_scheduler_entry(bool /*worker*/) {
  std::lock_guard<std::mutex> lock(thread_tapes_mutex);
  const std::thread::id id = std::this_thread::get_id();
  if (thread_tapes.find(id) != thread_tapes.end()) {
    return;
  }
  // The holder is made before the entry, so a failure to create the tape
  // leaves no empty entry behind and the thread's next entry tries again.
  auto holder = std::make_unique<ChainableStack>();
  thread_tapes.emplace(id, std::move(holder));
}

void ad_tape_observer::on_scheduler_exit(bool /*worker*/) {
  std::lock_guard<std::mutex> lock(thread_tapes_mutex);
  thread_tapes.erase(std::this_thread::get_id());
}

}  // namespace math
}  // namespace vela

// observe(true) makes TBB count the constructing (main) thread as the last
// thread notified of the observer, and TBB drops that count only when the
// thread's scheduler data is torn down, which never happens for the main
// thread before exit. The 40-byte proxy of each observer therefore outlives
// observe(false); it is TBB's bookkeeping, made once per observer, not a
// growing leak. Without this, every sanitizer build that links an observer
// fails at its first run. The hook is read only by LeakSanitizer.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:tbb::detail::r1::observe\n";
}
