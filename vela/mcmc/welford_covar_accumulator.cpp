/*
 * Accumulates draws one at a time, so a covariance can be formed without storing them.
 */
#include "vela/mcmc/welford_covar_accumulator.hpp"

namespace vela {
namespace mcmc {

welford_covar_accumulator::welford_covar_accumulator(Eigen::Index n)
    : num_samples_(0),
      m_(Eigen::VectorXd::Zero(n)),
      m2_(Eigen::MatrixXd::Zero(n, n)),
      delta_(n) {}

void welford_covar_accumulator::add_draw(const Eigen::VectorXd& q) {
  ++num_samples_;
  // Taken before the mean moves: in one coordinate, draws 1 and 3 give delta 2, mean 2 and m2 = (3
  // - 2) * 2 = 2.
  delta_ = q - m_;
  m_ += delta_ / num_samples_;
  for (Eigen::Index j = 0; j < q.size(); ++j)
    for (Eigen::Index i = 0; i < q.size(); ++i)
      m2_(i, j) += (q(i) - m_(i)) * delta_(j);
}

void welford_covar_accumulator::estimate(Eigen::MatrixXd& covar) const {
  // With fewer than two draws covar keeps its earlier contents.
  if (num_samples_ > 1) covar = m2_ / (num_samples_ - 1.0);
}

void welford_covar_accumulator::reset() {
  num_samples_ = 0;
  m_.setZero();
  m2_.setZero();
}

}  // namespace mcmc
}  // namespace vela
