#ifndef TESTS_SUPPORT_POSTERIOR_STATS_HPP
#define TESTS_SUPPORT_POSTERIOR_STATS_HPP

// Statistics that the tests of the samplers and approximations hold their
// output against, computed independently of the code under test: the pair
// model's closed-form posterior and log evidence, and Monte Carlo standard
// errors from an effective sample size estimated from the draws themselves.
//
// The pair model is theta ~ N(prior_mean, diag(prior_std^2)),
// y ~ N(theta, diag(y_std^2)). Its posterior factorises per coordinate into
// normals with precision 1/prior_std^2 + 1/y_std^2 and mean
// (prior_mean/prior_std^2 + y/y_std^2) / precision; the marginal of y_d is
// N(prior_mean_d, prior_std_d^2 + y_std_d^2).

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace vela_test {

/** The pair model's posterior, one normal per coordinate. */
struct pair_posterior {
  std::vector<double> mean;
  std::vector<double> sd;
  /** log p(y): the sum over d of log N(y_d; prior_mean_d, prior_std_d^2 + y_std_d^2). */
  double log_evidence = 0;

  pair_posterior(const std::vector<double>& y,
                 const std::vector<double>& prior_mean,
                 const std::vector<double>& prior_std,
                 const std::vector<double>& y_std) {
    const std::size_t d = y.size();
    if (prior_mean.size() != d || prior_std.size() != d || y_std.size() != d)
      throw std::invalid_argument("pair_posterior: sizes differ");
    const double log_two_pi = std::log(2.0 * 3.14159265358979323846);
    for (std::size_t i = 0; i < d; ++i) {
      const double v0 = prior_std[i] * prior_std[i];
      const double v1 = y_std[i] * y_std[i];
      const double precision = 1.0 / v0 + 1.0 / v1;
      mean.push_back((prior_mean[i] / v0 + y[i] / v1) / precision);
      sd.push_back(std::sqrt(1.0 / precision));
      const double v = v0 + v1;
      const double r = y[i] - prior_mean[i];
      log_evidence += -0.5 * (log_two_pi + std::log(v) + r * r / v);
    }
  }
};

inline double sample_mean(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v;
  return s / static_cast<double>(x.size());
}

/** The sample variance with divisor n - 1. */
inline double sample_variance(const std::vector<double>& x) {
  const double m = sample_mean(x);
  double s = 0;
  for (double v : x) s += (v - m) * (v - m);
  return s / static_cast<double>(x.size() - 1);
}

/**
 * Effective sample size of one chain by Geyer's initial monotone sequence
 * estimator (Geyer 1992, Statistical Science 7, p. 473): with rho_t the
 * lag-t autocorrelation, the pair sums Gamma_k = rho_{2k} + rho_{2k+1} are
 * summed while positive, each cut to the smallest before it, and
 * ESS = n / (-1 + 2 * sum_k Gamma_k). A chain that does not vary has ESS n.
 * The result is capped at n log10(n), as anticorrelated chains can push the
 * estimate far above n.
 */
inline double ess_geyer(const std::vector<double>& x) {
  const std::size_t n = x.size();
  if (n < 4) return static_cast<double>(n);
  const double m = sample_mean(x);
  auto autocov = [&](std::size_t lag) {
    double s = 0;
    for (std::size_t i = 0; i + lag < n; ++i) s += (x[i] - m) * (x[i + lag] - m);
    return s / static_cast<double>(n);
  };
  const double c0 = autocov(0);
  if (!(c0 > 0)) return static_cast<double>(n);
  double sum = 0;
  double previous = INFINITY;
  for (std::size_t k = 0; 2 * k + 1 < n; ++k) {
    double gamma = (autocov(2 * k) + autocov(2 * k + 1)) / c0;
    if (!(gamma > 0)) break;
    if (gamma > previous) gamma = previous;
    previous = gamma;
    sum += gamma;
  }
  const double tau = -1.0 + 2.0 * sum;
  const double ess = static_cast<double>(n) / tau;
  const double cap = static_cast<double>(n) * std::log10(static_cast<double>(n));
  return ess < cap ? ess : cap;
}

/** Monte Carlo standard error of the mean of correlated draws. */
inline double mcse_mean(const std::vector<double>& x) {
  return std::sqrt(sample_variance(x) / ess_geyer(x));
}

/**
 * Monte Carlo standard error of the sample variance: the variance is the
 * mean of z = (x - mean)^2, so its error is that of z's mean, with z's own
 * autocorrelation.
 */
inline double mcse_variance(const std::vector<double>& x) {
  const double m = sample_mean(x);
  std::vector<double> z(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) z[i] = (x[i] - m) * (x[i] - m);
  return mcse_mean(z);
}

/** (estimate - truth) / standard error: the z-score a test bounds by 4. */
inline double z_score(double estimate, double truth, double se) {
  return (estimate - truth) / se;
}

}  // namespace vela_test

#endif
