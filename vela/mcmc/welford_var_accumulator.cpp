/*
 * Keeps a running mean and squared deviations per coordinate, so draws need not be stored.
 */
#include "vela/mcmc/welford_var_accumulator.hpp"

namespace vela {
namespace mcmc {

welford_var_accumulator::welford_var_accumulator(Eigen::Index n)
    : num_samples_(0),
      m_(Eigen::VectorXd::Zero(n)),
      m2_(Eigen::VectorXd::Zero(n)) {}

void welford_var_accumulator::add_draw(const Eigen::VectorXd& q) {
  ++num_samples_;
  for (Eigen::Index i = 0; i < q.size(); ++i) {
    // The old mean enters delta, the new one the product below: a coordinate seeing 2 then 6 ends
    // with m2 = 2 * 4 = 8.
    const double delta = q(i) - m_(i);
    m_(i) += delta / num_samples_;
    m2_(i) += (q(i) - m_(i)) * delta;
  }
}

void welford_var_accumulator::estimate(Eigen::VectorXd& var) const {
  // Dividing by n - 1 needs two draws; otherwise var is left unchanged.
  if (num_samples_ > 1) var = m2_ / (num_samples_ - 1.0);
}

void welford_var_accumulator::reset() {
  num_samples_ = 0;
  m_.setZero();
  m2_.setZero();
}

}  // namespace mcmc
}  // namespace vela
