#ifndef VELA_MCMC_WELFORD_VAR_ACCUMULATOR_HPP
#define VELA_MCMC_WELFORD_VAR_ACCUMULATOR_HPP

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/**
 * Running mean and sum of squared deviations of a stream of vectors, per
 * coordinate, by Welford's update (Welford, Technometrics 4, 1962):
 *   d = q - mean,  mean += d / n,  m2 += (q - mean) o d.
 */
class welford_var_accumulator {
 public:
  explicit welford_var_accumulator(Eigen::Index n);

  void add_draw(const Eigen::VectorXd& q);
  /** var = m2 / (n - 1); only meaningful for more than one draw. */
  void estimate(Eigen::VectorXd& var) const;
  void reset();
  double num_draws() const { return num_samples_; }

 private:
  double num_samples_;
  Eigen::VectorXd m_;
  Eigen::VectorXd m2_;
};

}  // namespace mcmc
}  // namespace vela

#endif
