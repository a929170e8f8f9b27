/*
 * Tunes the step size: each learn_stepsize call folds one statistic into the running averages and
 * overwrites epsilon, and complete_adaptation returns the smoothed result.
 */
#include "vela/mcmc/stepsize_adaptation.hpp"

#include <cmath>

namespace vela {
namespace mcmc {

stepsize_adaptation::stepsize_adaptation()
    : counter_(0),
      s_bar_(0),
      x_bar_(0),
      mu_(0.5),
      delta_(0.5),
      gamma_(0.05),
      kappa_(0.75),
      t0_(10) {}

void stepsize_adaptation::set_mu(double m) { mu_ = m; }

void stepsize_adaptation::set_delta(double d) {
  if (d > 0 && d < 1) delta_ = d;
}

void stepsize_adaptation::set_gamma(double g) {
  if (g > 0) gamma_ = g;
}

void stepsize_adaptation::set_kappa(double k) {
  if (k > 0) kappa_ = k;
}

void stepsize_adaptation::set_t0(double t) {
  if (t > 0) t0_ = t;
}

void stepsize_adaptation::restart() {
  counter_ = 0;
  s_bar_ = 0;
  x_bar_ = 0;
}

void stepsize_adaptation::learn_stepsize(double& epsilon, double adapt_stat) {
  ++counter_;

  adapt_stat = adapt_stat > 1 ? 1 : adapt_stat;

  // Nesterov dual averaging.
  const double eta = 1.0 / (counter_ + t0_);
  s_bar_ = (1.0 - eta) * s_bar_ + eta * (delta_ - adapt_stat);

  // With the default settings and a first statistic of 1, s_bar_ is -0.5 / 11, so x = 0.5 + 0.909
  // = 1.409: high acceptance lengthens the step.
  const double x = mu_ - s_bar_ * std::sqrt(counter_) / gamma_;
  // The first update has weight 1, so x_bar_ becomes x; with kappa_ 0.75 the 16th weighs 0.125.
  const double x_eta = std::pow(counter_, -kappa_);

  x_bar_ = (1.0 - x_eta) * x_bar_ + x_eta * x;

  epsilon = std::exp(x);
}

double stepsize_adaptation::complete_adaptation(double epsilon) const {
  return counter_ > 0 ? std::exp(x_bar_) : epsilon;
}

}  // namespace mcmc
}  // namespace vela
