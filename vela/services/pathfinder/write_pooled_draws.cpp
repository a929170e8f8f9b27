/*
 * Writes the pooled draws and closes them with a timing block. The resampling path turns log
 * ratios into smoothed weights, then uses each weight's index as a column number in the pooled
 * matrix, so both inputs must share one order. Two checks guard that path, one before the weights
 * are computed and one after, and either falls back to writing the pool as it stands.
 */
#include "vela/services/pathfinder/write_pooled_draws.hpp"

#include "vela/services/pathfinder/format.hpp"
#include "vela/services/psis/psis.hpp"
#include "vela/services/util/create_rng.hpp"

#include <boost/random/discrete_distribution.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

double seconds_since(std::chrono::steady_clock::time_point start) {
  // The cast truncates, so 1234.9 ms gives 1.234; dividing by a double keeps the fraction.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - start)
             .count()
         / 1000.0;
}

std::int64_t psis_tail_length(std::size_t num_draws) {
  const double N = static_cast<double>(num_draws);
  // The two bounds meet at N = 225: 100 draws give min(30, 20) = 20, 400 give min(60, 80) = 60. Up
  // to 24 draws the result is at most 4, which psis_weights leaves unsmoothed.
  return static_cast<std::int64_t>(std::min(3.0 * std::sqrt(N), 0.2 * N));
}

namespace {

void write_all(const Eigen::MatrixXd& pooled, double pathfinders_time,
               vela::callbacks::writer& parameter_writer) {
  parameter_writer(pooled);
  parameter_writer();
  parameter_writer("Elapsed Time: " + format_f(pathfinders_time) + " seconds"
                   + " (Total)");
  parameter_writer();
}

}  // namespace

void write_pooled_draws(
    const Eigen::MatrixXd& pooled, const Eigen::ArrayXd& log_ratios,
    bool resample, int num_psis_draws, unsigned int random_seed,
    unsigned int first_path_id, double pathfinders_time,
    std::chrono::steady_clock::time_point resample_start,
    vela::callbacks::writer& parameter_writer,
    vela::callbacks::logger& logger) {
  if (!resample) {
    write_all(pooled, pathfinders_time, parameter_writer);
    return;
  }
  // An empty array also stops here, since psis_weights needs at least one ratio.
  if (!log_ratios.isFinite().any()) {
    logger.warn(
        "Pareto smoothed importance resampling: no draw has a finite log "
        "density ratio. Returning the pooled draws without resampling.");
    write_all(pooled, pathfinders_time, parameter_writer);
    return;
  }
  const Eigen::ArrayXd weights = vela::services::psis::psis_weights(
      log_ratios,
      psis_tail_length(static_cast<std::size_t>(log_ratios.size())), logger);
  const double weight_sum = weights.sum();
  // Ratios {0, +inf} pass the check above yet both get weight 0. The negated comparison also
  // catches a NaN sum.
  if (!(weight_sum > 0) || !std::isfinite(weight_sum)) {
    logger.warn("Pareto smoothed importance resampling: the importance "
                "weights sum to "
                + format_f(weight_sum)
                + ". Returning the pooled draws without resampling.");
    write_all(pooled, pathfinders_time, parameter_writer);
    return;
  }
  boost::random::mixmax rng
      = vela::services::util::make_chain_rng(random_seed, first_path_id);
  // The distribution normalises the weights itself: {1, 3} picks column 0 a quarter of the time.
  boost::random::discrete_distribution<std::int64_t, double> choose(
      weights.data(), weights.data() + weights.size());
  for (int i = 0; i < num_psis_draws; ++i)
    parameter_writer(pooled.col(static_cast<Eigen::Index>(choose(rng))));
  // Taken after the loop, so it includes writing the draws.
  const double psis_time = seconds_since(resample_start);
  // 14 blanks: the width of "Elapsed Time: ", so the figures line up.
  const std::string indent(14, ' ');
  parameter_writer();
  parameter_writer("Elapsed Time: " + format_f(pathfinders_time) + " seconds"
                   + " (Pathfinders)");
  parameter_writer(indent + format_f(psis_time) + " seconds (PSIS)");
  parameter_writer(indent + format_f(pathfinders_time + psis_time)
                   + " seconds (Total)");
  parameter_writer();
}

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela
