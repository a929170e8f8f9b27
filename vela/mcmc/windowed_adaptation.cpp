#include "vela/mcmc/windowed_adaptation.hpp"

#include <cstdint>
#include <sstream>
#include <utility>

namespace vela {
namespace mcmc {

windowed_adaptation::windowed_adaptation(std::string name)
    : estimator_name_(std::move(name)),
      num_warmup_(0),
      adapt_init_buffer_(0),
      adapt_term_buffer_(0),
      adapt_base_window_(0) {
  // restart() reads the buffers and the base window, so they are initialised first.
  restart();
}

void windowed_adaptation::restart() {
  adapt_window_counter_ = 0;
  adapt_window_size_ = adapt_base_window_;
  // Inclusive last index: init 75 and base 25 give 99. With both 0 the subtraction wraps to 2^32 -
  // 1.
  adapt_next_window_ = adapt_init_buffer_ + adapt_window_size_ - 1;
}

void windowed_adaptation::set_window_params(unsigned int num_warmup,
                                            unsigned int init_buffer,
                                            unsigned int term_buffer,
                                            unsigned int base_window,
                                            vela::callbacks::logger& logger) {
  if (num_warmup < 20) {
    logger.info("WARNING: No " + estimator_name_ + " estimation is");
    logger.info("         performed for num_warmup < 20");
    logger.info("");
    return;
  }

  // The sum of three unsigned values can pass 2^32: added in 64 bits, so
  // that large stages cannot wrap around and appear to fit.
  const std::uint64_t stages = static_cast<std::uint64_t>(init_buffer)
                               + static_cast<std::uint64_t>(term_buffer)
                               + static_cast<std::uint64_t>(base_window);
  if (static_cast<std::uint64_t>(num_warmup) < stages) {
    logger.info("WARNING: There aren't enough warmup iterations to fit the");
    logger.info("         three stages of adaptation as currently configured.");

    num_warmup_ = num_warmup;
    adapt_init_buffer_ = static_cast<unsigned int>(0.15 * num_warmup);
    adapt_term_buffer_ = static_cast<unsigned int>(0.1 * num_warmup);
    adapt_base_window_ = num_warmup - (adapt_init_buffer_ + adapt_term_buffer_);

    logger.info("         Reducing each adaptation stage to 15%/75%/10% of");
    logger.info("         the given number of warmup iterations:");

    std::stringstream init_buffer_msg;
    init_buffer_msg << "           init_buffer = " << adapt_init_buffer_;
    logger.info(init_buffer_msg);

    std::stringstream adapt_window_msg;
    adapt_window_msg << "           adapt_window = " << adapt_base_window_;
    logger.info(adapt_window_msg);

    std::stringstream term_buffer_msg;
    term_buffer_msg << "           term_buffer = " << adapt_term_buffer_;
    logger.info(term_buffer_msg);

    logger.info("");
    restart();
    warn_about_unused_windows(true, logger);
    return;
  }

  num_warmup_ = num_warmup;
  adapt_init_buffer_ = init_buffer;
  adapt_term_buffer_ = term_buffer;
  adapt_base_window_ = base_window;
  restart();
  warn_about_unused_windows(false, logger);
}

void windowed_adaptation::warn_about_unused_windows(
    bool reduced, vela::callbacks::logger& logger) const {
  // Walk a copy of the schedule from window end to window end, as
  // learn_metric would over the warm-up. The windows that collect nothing
  // are the last ones, since the ends only grow.
  windowed_adaptation schedule(*this);
  unsigned int first = adapt_init_buffer_;  // first counter of the window
  bool kept = false;                        // a window that updates
  unsigned int kept_first = 0, kept_last = 0;
  unsigned int unused = 0, unused_first = 0, unused_last = 0;
  while (schedule.adapt_next_window_ < num_warmup_) {
    const unsigned int last = schedule.adapt_next_window_;
    // A window that ends before its first counter (a base window of 0) has
    // no draws either way and changes nothing.
    if (last >= first) {
      if (schedule.window_leaves_too_short_a_terminal_buffer()) {
        if (unused++ == 0) unused_first = first;
        unused_last = last;
      } else {
        kept = true;
        kept_first = first;
        kept_last = last;
      }
    }
    schedule.adapt_window_counter_ = last;
    schedule.advance_window();
    // The last window leaves its end in place; a window size that wrapped
    // to 0 would too.
    if (schedule.adapt_next_window_ <= last) break;
    first = last + 1;
  }
  if (unused == 0) return;

  // Iterations are counted from 1 here, as the progress lines count them.
  const bool one = unused == 1;
  std::stringstream head;
  head << "WARNING: The adaptation window" << (one ? "" : "s")
       << " over warmup iterations " << unused_first + 1 << " to "
       << unused_last + 1 << " of " << num_warmup_;
  logger.info(head);
  std::stringstream reason;
  reason << "         " << (one ? "ends" : "end") << " fewer than "
         << min_term_buffer << " iterations before the end of warmup, too few";
  logger.info(reason);
  logger.info(std::string("         to tune a step size for a new metric, so ")
              + (one ? "its" : "their") + " draws are not used");
  std::stringstream stays;
  stays << "         and the metric stays ";
  if (kept)
    stays << "the one estimated over iterations " << kept_first + 1 << " to "
          << kept_last + 1 << ".";
  else
    stays << "the initial one.";
  logger.info(stays);
  // Stages that fit leave term_buffer iterations after the last window;
  // reduced ones leave floor(0.1 num_warmup), which is 5 from 50 on.
  std::stringstream avoid;
  avoid << "         To avoid this, ";
  if (reduced)
    avoid << "use num_warmup >= " << 10 * min_term_buffer << ", or ";
  avoid << "set term_buffer >= " << min_term_buffer;
  logger.info(avoid);
  logger.info("         with init_buffer + window + term_buffer <= num_warmup.");
  logger.info("");
}

bool windowed_adaptation::in_window() {
  return (adapt_window_counter_ >= adapt_init_buffer_)
         && (adapt_window_counter_ < num_warmup_ - adapt_term_buffer_)
         && (adapt_window_counter_ != num_warmup_)
         && !window_leaves_too_short_a_terminal_buffer();
}

bool windowed_adaptation::window_leaves_too_short_a_terminal_buffer() const {
  // The window closes at iteration next and N - 1 - next iterations follow
  // it. (Unconfigured, N = 0 and the end is 2^32 - 1: no window.)
  return adapt_next_window_ < num_warmup_
         && num_warmup_ - 1 - adapt_next_window_ < min_term_buffer;
}

// A window too close to the end still closes here, but with no draws collected, which learn_metric
// checks for.
bool windowed_adaptation::window_ends() {
  return (adapt_window_counter_ == adapt_next_window_)
         && (adapt_window_counter_ != num_warmup_);
}

void windowed_adaptation::advance_window() {
  const unsigned int last = num_warmup_ - adapt_term_buffer_ - 1;
  if (adapt_next_window_ == last) return;

  adapt_window_size_ *= 2;
  // Counts from the closing iteration, so this must run before the counter is incremented.
  adapt_next_window_ = adapt_window_counter_ + adapt_window_size_;

  // Stretch this window to the terminal buffer when the one after it
  // would not fit before it.
  if (adapt_next_window_ != last) {
    // End of the following window, which would be twice as long. With 1000 iterations, buffers 75
    // and 50 and base 25, windows end at 99, 149, 249 and 449; the next would end at 849, but 849
    // + 800 passes 950, so it is stretched to 949.
    const unsigned int next_window_boundary
        = adapt_next_window_ + 2 * adapt_window_size_;
    if (next_window_boundary >= num_warmup_ - adapt_term_buffer_)
      adapt_next_window_ = last;
  }
}

}  // namespace mcmc
}  // namespace vela
