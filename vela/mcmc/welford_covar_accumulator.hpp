#ifndef VELA_MCMC_WELFORD_COVAR_ACCUMULATOR_HPP
#define VELA_MCMC_WELFORD_COVAR_ACCUMULATOR_HPP

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/**
 * Running mean and sum of cross products of deviations of a stream of
 * vectors, by Welford's update: d = q - mean, mean += d / n,
 * m2 += (q - mean) d'.
 */
class welford_covar_accumulator {
 public:
  explicit welford_covar_accumulator(Eigen::Index n);

  void add_draw(const Eigen::VectorXd& q);
  /** covar = m2 / (n - 1); only meaningful for more than one draw. */
  void estimate(Eigen::MatrixXd& covar) const;
  void reset();
  double num_draws() const { return num_samples_; }

 private:
  double num_samples_;
  Eigen::VectorXd m_;
  Eigen::MatrixXd m2_;
  Eigen::VectorXd delta_;
};

}  // namespace mcmc
}  // namespace vela

#endif
