#ifndef VELA_MCMC_SAMPLE_HPP
#define VELA_MCMC_SAMPLE_HPP

#include <Eigen/Dense>
#include <utility>

namespace vela {
namespace mcmc {

/**
 * One draw of a Markov chain as it travels between a sampler and its run
 * loop: the position on the unconstrained scale, the log density there
 * (constants dropped, Jacobian included; the "lp__" column) and the
 * acceptance statistic of the transition that produced it (the
 * "accept_stat__" column). A value: it owns its vector, and copying a draw
 * copies the vector.
 *
 * A sampler can hand one vector's storage round the chain instead of
 * allocating one per draw: it takes the storage of the draw it is given
 * (release_cont_params), writes the new position into it and returns it in
 * the new draw; the run loop's assignment of that draw then leaves nothing
 * to free.
 */
class sample {
 public:
  sample(const Eigen::VectorXd& q, double log_prob, double stat);
  /** Takes over the storage of q, which is left empty. */
  sample(Eigen::VectorXd&& q, double log_prob, double stat);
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
  /**
   * Gives up the vector, storage and all; the draw is left with no values
   * (size 0) until it is assigned a new draw.
   */
  Eigen::VectorXd release_cont_params() { return std::move(cont_params_); }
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
