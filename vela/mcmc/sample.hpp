#ifndef VELA_MCMC_SAMPLE_HPP
#define VELA_MCMC_SAMPLE_HPP

#include <Eigen/Dense>

namespace vela {
namespace mcmc {

/**
 * One draw of a Markov chain as it travels between a sampler and its run
 * loop: the position on the unconstrained scale, the log density there
 * (constants dropped, Jacobian included; the "lp__" column) and the
 * acceptance statistic of the transition that produced it (the
 * "accept_stat__" column). A value: it owns its vector, and copying a draw
 * copies the vector.
 */
class sample {
 public:
  sample(const Eigen::VectorXd& q, double log_prob, double stat);
  sample(const sample&) = default;
  sample(sample&&) = default;
  sample& operator=(const sample&) = default;
  sample& operator=(sample&&) = default;
  virtual ~sample();

  /** Number of unconstrained values. */
  Eigen::Index size() const { return cont_params_.size(); }
  /** The i-th unconstrained value. */
  double cont_params(Eigen::Index i) const { return cont_params_(i); }
  const Eigen::VectorXd& cont_params() const { return cont_params_; }
  double log_prob() const { return log_prob_; }
  double accept_stat() const { return accept_stat_; }

 private:
  Eigen::VectorXd cont_params_;
  double log_prob_;
  double accept_stat_;
};

}  // namespace mcmc
}  // namespace vela

#endif
