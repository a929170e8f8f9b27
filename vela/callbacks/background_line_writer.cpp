#include "vela/callbacks/background_line_writer.hpp"

namespace vela {
namespace callbacks {

background_line_writer::background_line_writer(std::ostream& out)
    : out_(out), ring_(capacity), thread_([this] { run(); }) {}

background_line_writer::~background_line_writer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void background_line_writer::push(const double* first, const double* last,
                                  int precision) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A failure empties the ring, so it ends this wait as well.
    freed_.wait(lock, [this] { return count_ < capacity; });
    rethrow_failure();
    // The slot after the queued ones is the producer's until count_ counts
    // it; the writing thread reads only the slots it took under the lock.
    slot& next = ring_[(head_ + count_) % capacity];
    next.values.assign(first, last);
    next.precision = precision;
    ++count_;
  }
  queued_.notify_one();
}

void background_line_writer::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return count_ == 0 && !writing_; });
  rethrow_failure();
}

void background_line_writer::rethrow_failure() {
  if (failure_)
    std::rethrow_exception(failure_);
}

void background_line_writer::run() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return count_ > 0 || stop_; });
    if (count_ == 0)
      return;  // stopped, and every line is written
    const std::size_t first = head_;
    const std::size_t count = count_;
    writing_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      write_lines(first, count);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    if (failure) {
      // The lines behind the failed one are dropped: a writer on the
      // caller's thread would have thrown before producing them.
      failure_ = failure;
      count_ = 0;
      freed_.notify_all();
      return;
    }
    head_ = (head_ + count) % capacity;
    count_ -= count;
    freed_.notify_all();
  }
}

void background_line_writer::write_lines(std::size_t first,
                                         std::size_t count) {
  lines_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const slot& s = ring_[(first + i) % capacity];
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
