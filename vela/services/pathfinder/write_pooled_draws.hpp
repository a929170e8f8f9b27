#ifndef VELA_SERVICES_PATHFINDER_WRITE_POOLED_DRAWS_HPP
#define VELA_SERVICES_PATHFINDER_WRITE_POOLED_DRAWS_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"

#include <Eigen/Dense>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

/**
 * Writes the pooled draws (one column per draw) after the paths have run:
 * with `resample`, `num_psis_draws` columns drawn with replacement with
 * probability proportional to their Pareto-smoothed importance weights,
 * then the three-line timing block; otherwise every pooled column once and
 * the one-line block.
 *
 * Resampling needs weights to resample by: when no log ratio is finite, or
 * the weights sum to 0 or to a non-finite value, a warning is logged and
 * the pooled draws are written as without resampling.
 *
 * @param pooled the pooled draws, one column per draw
 * @param log_ratios the pooled log ratios (column order), read when
 *   resampling
 * @param resample whether to resample
 * @param num_psis_draws draws to resample, at least 1
 * @param random_seed with `first_path_id` the stream of the resampling
 *   generator
 * @param pathfinders_time seconds the paths took
 * @param resample_start when the resampling began
 */
void write_pooled_draws(
    const Eigen::MatrixXd& pooled, const Eigen::ArrayXd& log_ratios,
    bool resample, int num_psis_draws, unsigned int random_seed,
    unsigned int first_path_id, double pathfinders_time,
    std::chrono::steady_clock::time_point resample_start,
    vela::callbacks::writer& parameter_writer,
    vela::callbacks::logger& logger);

/**
 * The number of largest importance ratios smoothed among N pooled draws:
 * trunc(min(3 sqrt(N), 0.2 N)), the tail that the PSIS authors recommend
 * (3 sqrt(N) for large N, at most a fifth of the draws).
 */
std::int64_t psis_tail_length(std::size_t num_draws);

/** Whole milliseconds since `start`, in seconds. */
double seconds_since(std::chrono::steady_clock::time_point start);

}  // namespace internal

}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
