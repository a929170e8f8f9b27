#include "vela/callbacks/background_line_writer.hpp"

namespace vela {
namespace callbacks {

// Every store and load of the counts and flags below that decides whether
// to sleep or to wake is sequentially consistent. A sleeper sets its flag
// and then checks its condition; a waker changes the condition and then
// checks the flag. In the single order of those four operations one of the
// two sees the other's store: the sleeper does not sleep, or the waker
// wakes it (under the mutex, which the sleeper holds until it waits).

std::size_t background_line_writer::lines_for(std::size_t width) noexcept {
  const std::size_t fit
      = ring_bytes / (sizeof(double) * (width > 0 ? width : 1));
  return fit < 2 ? 2 : (fit > max_lines ? max_lines : fit);
}

background_line_writer::background_line_writer(std::ostream& out,
                                               std::size_t lines)
    : out_(out),
      ring_(lines < 1 ? 1 : lines),
      thread_([this] { run(); }) {}

background_line_writer::~background_line_writer() {
  stop_.store(true);
  if (thread_asleep_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_wake_.notify_one();
  }
  thread_.join();
}

template <typename Ready>
void background_line_writer::wait_in_caller(Ready ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  caller_asleep_.store(true);
  caller_wake_.wait(lock, ready);
  caller_asleep_.store(false);
}

void background_line_writer::wake_caller() {
  if (caller_asleep_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    caller_wake_.notify_one();
  }
}

void background_line_writer::rethrow_failure() {
  if (failed_.load())
    std::rethrow_exception(failure_);
}

void background_line_writer::push(const double* first, const double* last,
                                  int precision) {
  // Only this side changes pushed_.
  const std::size_t n = pushed_.load(std::memory_order_relaxed);
  const auto room = [this, n] {
    return n - written_.load() < ring_.size() || failed_.load();
  };
  if (!room())
    wait_in_caller(room);
  rethrow_failure();
  // Slot n is free: the thread is done with the line it held before.
  slot& next = ring_[n % ring_.size()];
  next.values.assign(first, last);
  next.precision = precision;
  pushed_.store(n + 1);
  // The thread comes back by itself within a poll period; it is woken only
  // when half the ring is queued, so that a fast producer makes a system
  // call per half ring, not per line, and the ring never fills before the
  // thread is awake.
  if (n + 1 - written_.load() >= (ring_.size() + 1) / 2
      && thread_asleep_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_wake_.notify_one();
  }
}

void background_line_writer::drain() {
  const std::size_t n = pushed_.load(std::memory_order_relaxed);
  const auto done = [this, n] { return written_.load() == n || failed_.load(); };
  if (!done()) {
    if (thread_asleep_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      thread_wake_.notify_one();
    }
    wait_in_caller(done);
  }
  rethrow_failure();
}

bool background_line_writer::wait_for_lines(std::size_t written) {
  auto period = poll;
  for (;;) {
    if (pushed_.load() != written)
      return true;
    if (stop_.load())
      // The last push came before the stop: nothing more will come.
      return pushed_.load() != written;
    std::unique_lock<std::mutex> lock(mutex_);
    thread_asleep_.store(true);
    const bool woken = thread_wake_.wait_for(lock, period, [this, written] {
      return pushed_.load() != written || stop_.load();
    });
    thread_asleep_.store(false);
    // An idle stream is looked at less and less often.
    if (!woken && period < max_poll) period *= 2;
  }
}

void background_line_writer::run() noexcept {
  std::size_t written = 0;
  while (wait_for_lines(written)) {
    const std::size_t pushed = pushed_.load();
    try {
      write_lines(written, pushed - written);
    } catch (...) {
      // The lines behind the failed one are dropped: a writer on the
      // caller's thread would have thrown before producing them.
      failure_ = std::current_exception();
      failed_.store(true);
      wake_caller();
      return;
    }
    written = pushed;
    written_.store(written);
    wake_caller();
  }
}

void background_line_writer::write_lines(std::size_t first,
                                         std::size_t count) {
  lines_.clear();
  for (std::size_t i = first; i < first + count; ++i) {
    const slot& s = ring_[i % ring_.size()];
    lines_.append_joined(s.values.data(), s.values.data() + s.values.size(),
                         ",", s.precision);
    lines_.append('\n');
  }
  // One write of whole lines, then the flush that makes them visible in
  // the file while the run goes on.
  lines_.write_to(out_);
  out_.flush();
}

}  // namespace callbacks
}  // namespace vela
