#ifndef VELA_MCMC_WINDOWED_ADAPTATION_HPP
#define VELA_MCMC_WINDOWED_ADAPTATION_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/mcmc/base_adaptation.hpp"

#include <Eigen/Dense>

#include <stdexcept>
#include <string>

namespace vela {
namespace mcmc {

namespace internal {
/** What a non-finite variance or covariance estimate is reported with. */
inline constexpr const char metric_overflow_message[]
    = "Numerical overflow in metric adaptation. This occurs when the sampler "
      "encounters extreme values on the unconstrained space; this may happen "
      "when the posterior density function is too wide or improper. There "
      "may be problems with your model specification.";
}  // namespace internal

/**
 * The schedule of metric adaptation over N warm-up iterations: an initial
 * buffer in which only the step size adapts, estimation windows that
 * double in length (the last stretched to reach the terminal buffer), and a
 * terminal buffer in which only the step size adapts again. The counters
 * are unsigned 32-bit values, as the configuration gives them.
 *
 * A window's new metric needs iterations after it in which dual averaging,
 * restarted around ten times the step size that the one-step search finds
 * for it, tunes a step size. Without them the sampling phase would use
 * that search's step alone, which may lie far above the stable step, or
 * the average of one to a few updates, whose first iterate is up to 14
 * times that step with the default settings. On normal targets, with one
 * to four iterations after the last window some chains accepted almost
 * nothing (all of them with one), and with five none did. So a window
 * that closes with fewer than min_term_buffer iterations after it
 * collects no draws and works as part of the terminal buffer: the metric
 * of the window before it (or the initial metric, when there is no
 * earlier window) stays, with the step size that dual averaging tuned for
 * it over that window and the iterations after it. The reduced schedule
 * meets this for 20 to 49 warm-up iterations, whose only window closes
 * 2 to 4 iterations before the end. Since a run that looks adapted may
 * then sample with the initial metric, set_window_params warns whenever
 * its schedule holds such a window.
 */
class windowed_adaptation : public base_adaptation {
 public:
  explicit windowed_adaptation(std::string name);

  /** Counter <- 0, window size <- base window, end <- init + base - 1. */
  void restart() override;

  /**
   * Configures the schedule for num_warmup iterations; with fewer than 20
   * it stays unconfigured (no window), and stages that do not fit are
   * reduced to 15%/75%/10% of the warm-up. Warnings go to the logger at
   * info level, among them one for windows whose draws will not be used
   * (see above); it never throws.
   */
  void set_window_params(unsigned int num_warmup, unsigned int init_buffer,
                         unsigned int term_buffer, unsigned int base_window,
                         vela::callbacks::logger& logger);

  /**
   * Whether the current iteration's draw belongs to a window; never in a
   * window that leaves too short a terminal buffer (see above).
   */
  bool in_window();
  /** Whether the current iteration closes a window. */
  bool window_ends();
  /** The next window, computed as the current one closes. */
  void advance_window();

  unsigned int num_warmup() const { return num_warmup_; }
  unsigned int init_buffer() const { return adapt_init_buffer_; }
  unsigned int term_buffer() const { return adapt_term_buffer_; }
  unsigned int base_window() const { return adapt_base_window_; }
  unsigned int window_counter() const { return adapt_window_counter_; }
  unsigned int next_window() const { return adapt_next_window_; }
  unsigned int window_size() const { return adapt_window_size_; }

 protected:
  /** Fewer iterations than this after a window's end cannot tune a step
      size for its metric. */
  static constexpr unsigned int min_term_buffer = 5;

  /** Whether the current window closes fewer than min_term_buffer
      iterations before the end of warm-up. */
  bool window_leaves_too_short_a_terminal_buffer() const;

  /**
   * Logs one warning naming the windows of the configured schedule that
   * leave too short a terminal buffer, the metric that stays instead, and
   * the settings that avoid them; logs nothing when there are none.
   * reduced says whether the stages were reduced to fit num_warmup.
   */
  void warn_about_unused_windows(bool reduced,
                                 vela::callbacks::logger& logger) const;

  /**
   * One warm-up iteration of a metric estimated window by window: adds q to
   * the estimator when it is inside a window; when the window closes,
   * replaces metric by the estimate, regularise(metric, n) shrinks it for
   * its n draws, and returns true. A window that closes without a single
   * draw (a base window of 0, say, or one too close to the end of warm-up)
   * leaves the metric as it was and returns false: regularising its
   * non-estimate would set the metric to 1e-3 everywhere for the rest of
   * the run.
   *
   * @throw std::runtime_error when the regularised estimate is not finite
   */
  template <class Estimator, class Metric, class Regularise>
  bool learn_metric(Estimator& estimator, Metric& metric,
                    const Eigen::VectorXd& q, Regularise regularise) {
    if (in_window()) estimator.add_draw(q);

    if (window_ends()) {
      advance_window();

      if (estimator.num_draws() == 0) {
        ++adapt_window_counter_;
        return false;
      }

      estimator.estimate(metric);
      regularise(metric, estimator.num_draws());

      if (!metric.allFinite())
        throw std::runtime_error(internal::metric_overflow_message);

      estimator.reset();

      ++adapt_window_counter_;
      return true;
    }

    ++adapt_window_counter_;
    return false;
  }

  std::string estimator_name_;
  unsigned int num_warmup_;
  unsigned int adapt_init_buffer_;
  unsigned int adapt_term_buffer_;
  unsigned int adapt_base_window_;
  unsigned int adapt_window_counter_;
  unsigned int adapt_next_window_;
  unsigned int adapt_window_size_;
};

}  // namespace mcmc
}  // namespace vela

#endif
