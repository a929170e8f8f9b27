#include "vela/services/psis/psis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace psis {
namespace internal {

using index_array = Eigen::Array<std::int64_t, Eigen::Dynamic, 1>;

void dual_sort(Eigen::ArrayXd& values, index_array& positions) {
  const Eigen::Index n = values.size();
  std::vector<Eigen::Index> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), Eigen::Index(0));
  std::sort(order.begin(), order.end(), [&values](Eigen::Index a,
                                                  Eigen::Index b) {
    return values(a) < values(b);
  });
  Eigen::ArrayXd sorted_values(n);
  index_array sorted_positions(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    sorted_values(i) = values(order[static_cast<std::size_t>(i)]);
    sorted_positions(i) = positions(order[static_cast<std::size_t>(i)]);
  }
  values.swap(sorted_values);
  positions.swap(sorted_positions);
}

std::pair<Eigen::ArrayXd, index_array> largest_n_elements(
    const Eigen::ArrayXd& x, std::int64_t n) {
  Eigen::ArrayXd kept = x.head(n);
  index_array positions(n);
  for (std::int64_t i = 0; i < n; ++i)
    positions(i) = i;
  dual_sort(kept, positions);
  for (Eigen::Index i = n; i < x.size(); ++i) {
    const double value = x(i);
    if (!(value >= kept(0)))
      continue;
    // First kept value not smaller than the new one: the new value goes
    // just before it, after everything strictly smaller.
    const double* first = kept.data();
    Eigen::Index at = std::lower_bound(first, first + n, value) - first;
    // A value equal to the smallest kept one takes its place.
    if (at == 0)
      at = 1;
    // Drop kept(0) and shift the smaller values down by one.
    for (Eigen::Index j = 1; j < at; ++j) {
      kept(j - 1) = kept(j);
      positions(j - 1) = positions(j);
    }
    kept(at - 1) = value;
    positions(at - 1) = i;
  }
  return {std::move(kept), std::move(positions)};
}

Eigen::ArrayXd profile_loglikelihood(const Eigen::ArrayXd& theta,
                                     const Eigen::ArrayXd& x) {
  // One m x N outer product of -theta and x.
  const Eigen::ArrayXXd log1p_terms
      = ((-theta).matrix() * x.matrix().transpose()).array().log1p();
  const Eigen::ArrayXd k = log1p_terms.rowwise().mean();
  return (-theta / k).log() - k - 1.0;
}

std::pair<double, double> gpdfit(const Eigen::ArrayXd& x, int min_grid_size) {
  const Eigen::Index N = x.size();
  const double n = static_cast<double>(N);
  const Eigen::Index m
      = min_grid_size + static_cast<Eigen::Index>(std::floor(std::sqrt(n)));
  // The lower quartile, 1-based position floor(N/4 + 1/2).
  const Eigen::Index quartile_pos = std::max<Eigen::Index>(
      1, static_cast<Eigen::Index>(std::floor(n * 0.25 + 0.5)));
  const double x_star = x(quartile_pos - 1);
  constexpr double prior = 3.0;
  Eigen::ArrayXd theta(m);
  for (Eigen::Index j = 1; j <= m; ++j)
    theta(j - 1) = 1.0 / x(N - 1)
                   + (1.0 - std::sqrt(static_cast<double>(m)
                                      / (static_cast<double>(j) - 0.5)))
                         / (prior * x_star);
  const Eigen::ArrayXd l_theta = n * profile_loglikelihood(theta, x);
  // The grid weights exp(l_j) / sum exp(l), through a log-sum-exp.
  const double l_max = l_theta.maxCoeff();
  const double log_sum
      = std::isfinite(l_max) ? l_max + std::log((l_theta - l_max).exp().sum())
                             : l_max;
  const double theta_hat = (theta * (l_theta - log_sum).exp()).sum();
  double k = (-theta_hat * x).log1p().mean();
  const double sigma = -k / theta_hat;
  k = k * n / (n + 10.0) + 5.0 / (n + 10.0);
  return {sigma, k};
}

smoothed_tail psis_smooth_tail(const Eigen::ArrayXd& tail, double cutoff) {
  const Eigen::Index M = tail.size();
  const double exp_cutoff = std::exp(cutoff);
  const Eigen::ArrayXd exceedances = tail.exp() - exp_cutoff;
  const Eigen::Index quartile_pos = std::max<Eigen::Index>(
      1, static_cast<Eigen::Index>(
             std::floor(static_cast<double>(M) * 0.25 + 0.5)));
  smoothed_tail result{tail, std::numeric_limits<double>::quiet_NaN(), false,
                       std::numeric_limits<double>::quiet_NaN(),
                       exceedances(quartile_pos - 1)};
  // A zero quartile exceedance (a tail value tied with the cutoff, or all
  // exceedances lost below the cutoff weight) leaves the fit's grid
  // undefined.
  if (!(result.quartile_exceedance > 0))
    return result;
  const std::pair<double, double> fit = gpdfit(exceedances, 30);
  result.sigma = fit.first;
  result.k = fit.second;
  if (!std::isfinite(result.sigma) || !std::isfinite(result.k))
    return result;
  const double sigma = fit.first;
  const double k = fit.second;
  for (Eigen::Index i = 0; i < M; ++i) {
    const double p = (static_cast<double>(i) + 0.5) / static_cast<double>(M);
    result.log_weights(i)
        = std::log(std::expm1(-k * std::log1p(-p)) * sigma / k + exp_cutoff);
  }
  result.fitted = true;
  return result;
}

namespace {

std::string printf_f(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%f", x);
  return buffer;
}

}  // namespace

Eigen::ArrayXd psis_weights(const Eigen::ArrayXd& log_ratios,
                            std::int64_t tail_len,
                            vela::callbacks::logger& logger) {
  // The largest ratio that is a number; a NaN ratio has no say in it.
  double max_ratio = -std::numeric_limits<double>::infinity();
  for (Eigen::Index i = 0; i < log_ratios.size(); ++i)
    if (log_ratios(i) > max_ratio)
      max_ratio = log_ratios(i);
  // A NaN log weight (a NaN ratio, or an infinite ratio against an infinite
  // maximum) becomes -inf: weight 0, and never a member of the tail.
  Eigen::ArrayXd lw = (log_ratios - max_ratio)
                          .unaryExpr([](double v) {
                            return std::isnan(v)
                                       ? -std::numeric_limits<double>::infinity()
                                       : v;
                          });
  if (tail_len > 4) {
    auto largest = largest_n_elements(lw, tail_len + 1);
    const double cutoff = largest.first(0);
    const Eigen::ArrayXd tail = largest.first.tail(tail_len);
    const double spread = tail(tail_len - 1) - tail(0);
    // Ten times the smallest normal double: below it the exceedances are
    // too close to one another for the fit's grid.
    if (spread <= 2.2250738585072014e-307) {
      logger.warn(
          "In PSIS Weight Calculation: Difference between the tails is "
          + printf_f(spread)
          + " which is too small for estimating the generalized pareto "
            "values. Returning non-pareto smoothed weights.");
    } else {
      const smoothed_tail smoothed = psis_smooth_tail(tail, cutoff);
      if (!smoothed.fitted) {
        std::stringstream msg;
        msg << "In PSIS Weight Calculation: The generalized pareto fit of "
               "the tails failed (scale "
            << smoothed.sigma << ", shape " << smoothed.k
            << ", lower quartile of the exceedances "
            << smoothed.quartile_exceedance
            << "). Returning non-pareto smoothed weights.";
        logger.warn(msg.str());
      } else {
        for (std::int64_t j = 1; j <= tail_len; ++j)
          lw(largest.second(j)) = smoothed.log_weights(j - 1);
        if (smoothed.k > 0.7) {
          std::stringstream k_text;
          k_text.precision(2);
          k_text << smoothed.k;
          logger.warn("Pareto k value (" + k_text.str()
                      + ") is greater than 0.7. Importance resampling was not "
                        "able to improve the approximation, which may "
                        "indicate that the approximation itself is poor.");
        }
      }
    }
  }
  // A smoothed value above 0 is capped at weight 1; NaN (which the
  // smoothing should not produce) weighs 0 like a NaN ratio.
  return lw.unaryExpr([](double v) {
    return std::isnan(v) ? 0.0 : (v < 0 ? std::exp(v) : 1.0);
  });
}

}  // namespace internal
}  // namespace psis
}  // namespace services
}  // namespace vela
