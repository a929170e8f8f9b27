#ifndef VELA_SERVICES_PSIS_PSIS_HPP
#define VELA_SERVICES_PSIS_PSIS_HPP

// Pareto-smoothed importance sampling (Vehtari, Simpson, Gelman, Yao and
// Gabry, "Pareto smoothed importance sampling", JMLR 25, 2024). The M
// largest importance weights are replaced by the expected order statistics
// of a generalized Pareto distribution fitted to them, which bounds the
// variance that a few huge raw weights would add; the fitted shape k says
// how far the importance sampling can be trusted (k > 0.7: not at all).

#include "vela/callbacks/logger.hpp"

#include <Eigen/Dense>
#include <cstdint>
#include <utility>

namespace vela {
namespace services {
namespace psis {
namespace internal {

/**
 * Sorts the values ascending and applies the same permutation to the
 * positions. The sort is unstable and compares the values alone.
 */
void dual_sort(Eigen::ArrayXd& values,
               Eigen::Array<std::int64_t, Eigen::Dynamic, 1>& positions);

/**
 * The n largest elements of x in ascending order with their 0-based
 * positions, found in one pass that keeps n values sorted: a later element
 * at least as large as the smallest kept one replaces it and is inserted
 * by bisection before the kept values that are not smaller than it (a
 * value equal to the smallest kept one replaces it). NaN elements after the
 * first n are never kept.
 *
 * @pre 1 <= n <= x.size(), and no NaN among the first n elements (their
 *   sort needs an order)
 */
std::pair<Eigen::ArrayXd, Eigen::Array<std::int64_t, Eigen::Dynamic, 1>>
largest_n_elements(const Eigen::ArrayXd& x, std::int64_t n);

/**
 * Per grid point theta_j, the generalized Pareto log-likelihood of the
 * exceedances x maximised over the shape, divided by N: with
 * k_j = mean_i log1p(-theta_j x_i), the maximising shape for the
 * parameterisation theta = -k / sigma, the value is
 * log(-theta_j / k_j) - k_j - 1 (Zhang and Stephens, Technometrics 51,
 * 2009, p. 318).
 */
Eigen::ArrayXd profile_loglikelihood(const Eigen::ArrayXd& theta,
                                     const Eigen::ArrayXd& x);

/**
 * The empirical Bayes fit of a generalized Pareto distribution (Zhang and
 * Stephens 2009) to ascending exceedances x: the posterior mean of theta
 * over a grid of g + floor(sqrt(N)) points spread from the lower quartile
 * x*, then k = mean log1p(-theta x), sigma = -k / theta, and k pulled
 * towards 0.5 by a weakly informative prior worth 10 observations:
 * k <- (N k + 5) / (N + 10).
 *
 * @param x exceedances over the cutoff, ascending, N >= 1
 * @param min_grid_size g (30 from the weights below)
 * @return (sigma, k)
 */
std::pair<double, double> gpdfit(const Eigen::ArrayXd& x, int min_grid_size);

/** A tail after smoothing. */
struct smoothed_tail {
  /** The smoothed log weights, ascending, or the tail unchanged. */
  Eigen::ArrayXd log_weights;
  /** The fitted shape k. */
  double k;
  /** False when no usable fit exists and the tail was left unchanged. */
  bool fitted;
  /** What made the fit unusable (empty when fitted). */
  double sigma;
  double quartile_exceedance;
};

/**
 * Replaces the tail by the generalized Pareto quantiles at
 * p_i = (i + 1/2) / M, shifted back by the cutoff weight e = exp(q):
 * log(sigma / k ((1 - p_i)^(-k) - 1) + e).
 *
 * The fit needs a positive lower-quartile exceedance (its grid divides by
 * it) and returns a finite scale and shape only for a usable sample; when
 * either fails, the tail comes back unchanged with `fitted` false rather
 * than as NaN, which would turn exactly the largest weights into garbage.
 *
 * @param tail the M largest log weights, ascending
 * @param cutoff q, the (M+1)-th largest log weight
 */
smoothed_tail psis_smooth_tail(const Eigen::ArrayXd& tail, double cutoff);

/** The body of `psis_weights` on a double array. */
Eigen::ArrayXd psis_weights(const Eigen::ArrayXd& log_ratios,
                            std::int64_t tail_len,
                            vela::callbacks::logger& logger);

}  // namespace internal

/**
 * Pareto-smoothed importance weights for log importance ratios r:
 * lw = r - max(r), the M largest lw replaced by their smoothed values
 * (when M >= 5 and the tail has spread), weight_i = exp(min(lw_i, 0)).
 * The weights are not normalised.
 *
 * A NaN ratio (a draw whose model density could not be evaluated) gets
 * weight 0, not a say in the maximum or the tail. Logs at warn level when
 * the tail has no spread, when the Pareto fit is unusable (both times the
 * weights are returned unsmoothed) and when the fitted k exceeds 0.7.
 *
 * @param log_ratios r, length S >= 1
 * @param tail_len M; when M >= 5 it must be less than S
 * @param logger receives the warnings
 * @return the weights, length S
 */
template <typename EigArray, typename Logger>
Eigen::ArrayXd psis_weights(const EigArray& log_ratios, std::int64_t tail_len,
                            Logger& logger) {
  return internal::psis_weights(Eigen::ArrayXd(log_ratios), tail_len, logger);
}

}  // namespace psis
}  // namespace services
}  // namespace vela

#endif
