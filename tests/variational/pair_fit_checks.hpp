#ifndef TESTS_VARIATIONAL_PAIR_FIT_CHECKS_HPP
#define TESTS_VARIATIONAL_PAIR_FIT_CHECKS_HPP

// What a variational fit of the pair model must satisfy, from its output
// rows (lp__, log_p__, log_g__, theta...) and its ELBO trace, held against
// the closed-form posterior and log evidence. Shared by the service tests
// and the end-to-end tests, which get the same rows from the CSV files.

#include "../model/data/svc_test_models.hpp"
#include "../support/posterior_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace advi_test {

/**
 * The pair posterior factorises, so both families contain it and ADVI's
 * optimum is the posterior itself; what is left is the ascent's error,
 * bounded by a quarter posterior standard deviation in the mean and a
 * quarter in the spread.
 *
 * @param rows the mean row, then the draws
 * @param elbos the ELBO estimates in order, each of elbo_samples draws
 * @param lp_tolerance relative error allowed in log_p__ (the rounding of
 *   the values when they come from a file)
 */
inline void expect_pair_fit(const svc_test::pair_data& data,
                            const std::vector<std::vector<double>>& rows,
                            const std::vector<double>& elbos,
                            int elbo_samples, double lp_tolerance) {
  const vela_test::pair_posterior posterior(data.y, data.prior_mean,
                                            data.prior_std, data.y_std);
  const int dim = static_cast<int>(data.y.size());
  ASSERT_GE(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), static_cast<std::size_t>(dim) + 3);
  EXPECT_EQ(rows[0][0], 0.0);
  EXPECT_EQ(rows[0][1], 0.0);
  EXPECT_EQ(rows[0][2], 0.0);

  for (int d = 0; d < dim; ++d) {
    const double mean = rows[0][3 + d];
    EXPECT_LT(std::fabs(mean - posterior.mean[d]), 0.25 * posterior.sd[d])
        << "coordinate " << d;
    std::vector<double> draws;
    for (std::size_t i = 1; i < rows.size(); ++i)
      draws.push_back(rows[i][3 + d]);
    const double sd = std::sqrt(vela_test::sample_variance(draws));
    EXPECT_LT(std::fabs(sd / posterior.sd[d] - 1), 0.25) << "coordinate " << d;
    // The draws come from N(mean row, q's covariance): their average sits
    // within Monte Carlo error of the mean row.
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_mean(draws), mean,
                                           vela_test::mcse_mean(draws))),
              4.0)
        << "coordinate " << d;
  }

  std::vector<double> log_g;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], 0.0);
    const std::vector<double> theta(rows[i].begin() + 3, rows[i].end());
    const double lp = data.lp_full(theta);
    EXPECT_NEAR(rows[i][1], lp, lp_tolerance * std::fabs(lp) + 1e-12)
        << "draw " << i;
    log_g.push_back(rows[i][2]);
  }
  // log_g = -|eta|^2 / 2 with eta ~ N(0, I): mean -D/2, variance D/2.
  const double n = static_cast<double>(log_g.size());
  EXPECT_LT(std::fabs(vela_test::sample_mean(log_g) + dim / 2.0),
            4 * std::sqrt(dim / 2.0 / n));

  // The ELBO is at most log p(y). Near the posterior log p(theta, y) -
  // log p(y) = log p(theta | y) varies as -chi^2_D / 2, variance D / 2,
  // which bounds the noise of an estimate of elbo_samples draws. Within
  // the tolerances above KL(q || posterior) is at most about 0.1 per
  // coordinate, which bounds how far below log p(y) the last ELBO may be.
  ASSERT_FALSE(elbos.empty());
  const double se = std::sqrt(dim / 2.0 / elbo_samples);
  for (std::size_t k = 0; k < elbos.size(); ++k)
    EXPECT_LE(elbos[k], posterior.log_evidence + 4 * se) << "ELBO " << k;
  EXPECT_GE(elbos.back(), posterior.log_evidence - 0.1 * dim - 4 * se);
}

/** Pair data of dimension 2 (the end-to-end tests' file) or any other. */
inline svc_test::pair_data pair_of_dimension(int dim) {
  if (dim == 2)
    return {{1.5, -0.5}, {0.0, 1.0}, {2.0, 0.5}, {1.0, 3.0}};
  svc_test::pair_data data;
  for (int d = 0; d < dim; ++d) {
    data.y.push_back(2 * std::sin(d + 1.0));
    data.prior_mean.push_back(0.1 * d - 1);
    data.prior_std.push_back(0.5 + 0.25 * (d % 5));
    data.y_std.push_back(0.4 + 0.3 * (d % 7));
  }
  return data;
}

}  // namespace advi_test

#endif
