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
