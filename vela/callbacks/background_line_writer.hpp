#ifndef VELA_CALLBACKS_BACKGROUND_LINE_WRITER_HPP
#define VELA_CALLBACKS_BACKGROUND_LINE_WRITER_HPP

#include "vela/callbacks/line_buffer.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * Lines of values written to a stream by a thread of their own, so that
 * formatting and writing overlap with the work of the thread that produces
 * them (a sampler writing one draw per iteration).
 *
 * The producer copies each line's values into a slot of a fixed ring and
 * goes on; it waits only while every slot is taken, so memory stays bounded
 * when the stream is slower than the producer. The writing thread takes
 * every queued line at once, formats them into one buffer exactly as
 * `line_buffer::append_joined` does for a single line (values joined by ","
 * at the precision given with the line, then a newline), writes the buffer
 * with one call and flushes. A stream therefore only ever receives whole
 * lines, in the order they were pushed.
 *
 * The ring is a single-producer, single-consumer queue: the two counts of
 * lines pushed and written are atomics, and line n lives in slot
 * n % (ring size). Waking a sleeping thread costs its waker a system call of
 * some microseconds, as much as writing the line itself, and a thread that
 * spins for lines takes a core from the sampler; so the writing thread
 * sleeps, and comes back by itself after a poll period (`poll`, doubled up
 * to `max_poll` while nothing comes). The producer wakes it only when half
 * the ring is queued, and `drain` and the destructor wake it at once. A
 * line therefore reaches the stream at most a poll period after it was
 * pushed while the producer is busy. A mutex and condition variables
 * serve only the waits: the thread's sleep, a full ring, and `drain`.
 *
 * The first failure of the writing thread (an exception from the stream,
 * such as the `std::ios_base::failure` of a stream whose bad bit throws)
 * stops it: the lines still queued are dropped, as a synchronous writer
 * would never have reached them, and the failure is rethrown by the next
 * `push` or `drain`, and every one after. After a slot's first use, a line
 * no longer than the longest before it costs no heap allocation on either
 * thread.
 *
 * The stream must not be touched by anyone else while lines are queued:
 * call `drain` first. One thread at a time may push and drain.
 */
class background_line_writer {
 public:
  /** Most lines the ring holds; the producer waits when all are queued.
      Half of them take a sampler of draws slower than about 8 us longer
      to produce than a poll period, so the writing thread finds its lines
      by itself and the producer makes no system call to wake it, while the
      ring of short lines still fits in a core's own cache; and they absorb
      a stall of the disk of some milliseconds. */
  static constexpr std::size_t max_lines = 256;

  /** Bytes of values the ring may hold, so that wide lines take fewer
      slots: each slot keeps the room of the longest line it held. */
  static constexpr std::size_t ring_bytes = std::size_t{1} << 20;

  /** The ring's size for lines of `width` values: as many as `ring_bytes`
      hold, at least 2 (one being written, one being filled) and at most
      `max_lines`. */
  static std::size_t lines_for(std::size_t width) noexcept;

  /** How long the writing thread sleeps before it looks for lines again,
      at first and at most: a line waits about a millisecond while draws
      come fast, and an idle stream costs a few wake-ups a second. */
  static constexpr std::chrono::milliseconds poll{1};
  static constexpr std::chrono::milliseconds max_poll{16};

  /** Starts the writing thread, which writes to `out`; the ring holds
      `lines` lines (at least 1). */
  background_line_writer(std::ostream& out, std::size_t lines);

  /** Writes every line still queued (unless a failure stopped the thread)
      and joins the thread; a failure not yet rethrown is dropped. */
  ~background_line_writer();

  background_line_writer(const background_line_writer&) = delete;
  background_line_writer& operator=(const background_line_writer&) = delete;

  /**
   * Queues a copy of [first, last) as one line at `precision` (>= 0),
   * waiting while the ring is full.
   *
   * @throw the failure that stopped the writing thread, if any
   */
  void push(const double* first, const double* last, int precision);

  /**
   * Returns once every queued line is written and flushed, so that the
   * caller may use the stream itself.
   *
   * @throw the failure that stopped the writing thread, if any
   */
  void drain();

 private:
  struct slot {
    std::vector<double> values;
    int precision = 6;
  };

  void run() noexcept;
  bool wait_for_lines(std::size_t written);
  void write_lines(std::size_t first, std::size_t count);
  template <typename Ready>
  void wait_in_caller(Ready ready);
  void wake_caller();
  void rethrow_failure();

  std::ostream& out_;
  std::vector<slot> ring_;  // its size never changes
  line_buffer lines_;  // the writing thread's

  // Lines pushed, and lines written and flushed, since the start.
  std::atomic<std::size_t> pushed_{0};
  std::atomic<std::size_t> written_{0};
  // Set once the thread has stopped on `failure_`, which it wrote before.
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  // Whoever may be asleep, so that the other side knows to wake it; each
  // is set under the mutex before its sleeper checks its condition again.
  std::atomic<bool> thread_asleep_{false};
  std::atomic<bool> caller_asleep_{false};
  std::mutex mutex_;
  std::condition_variable thread_wake_;
  std::condition_variable caller_wake_;
  std::exception_ptr failure_;

  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace callbacks
}  // namespace vela

#endif
