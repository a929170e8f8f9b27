#ifndef VELA_MCMC_STEPSIZE_ADAPTATION_HPP
#define VELA_MCMC_STEPSIZE_ADAPTATION_HPP

#include "vela/mcmc/base_adaptation.hpp"

namespace vela {
namespace mcmc {

/**
 * Nesterov's dual averaging of the log step size towards a target
 * acceptance statistic delta (Hoffman and Gelman, JMLR 15, 2014, section
 * 3.2.1). After c updates with statistics a_i,
 *   s_c = (1 - 1/(c + t0)) s_{c-1} + (delta - a_c) / (c + t0),
 *   x_c = mu - s_c sqrt(c) / gamma,
 *   xbar_c = (1 - c^-kappa) xbar_{c-1} + c^-kappa x_c;
 * the next transition uses exp(x_c), and adaptation ends at exp(xbar).
 */
class stepsize_adaptation : public base_adaptation {
 public:
  stepsize_adaptation();

  /** mu, towards which the proposals are shrunk; stored as given. */
  void set_mu(double m);
  /** Kept only when 0 < d < 1. */
  void set_delta(double d);
  /** Kept only when positive. */
  void set_gamma(double g);
  /** Kept only when positive. */
  void set_kappa(double k);
  /** Kept only when positive. */
  void set_t0(double t);

  double get_mu() const { return mu_; }
  double get_delta() const { return delta_; }
  double get_gamma() const { return gamma_; }
  double get_kappa() const { return kappa_; }
  double get_t0() const { return t0_; }
  /** Updates since the last restart. */
  double get_counter() const { return counter_; }
  /** The averaged log step size xbar. */
  double get_x_bar() const { return x_bar_; }

  /** Forgets the history (c, s, xbar); the settings stay. */
  void restart() override;

  /** One update with statistic adapt_stat (above 1 counts as 1). */
  void learn_stepsize(double& epsilon, double adapt_stat);

  /**
   * The step size at which adaptation ends: exp(xbar), or epsilon itself
   * when there was no update since the last restart, as xbar = 0 then
   * carries no information (it would give a step size of 1 whatever the
   * scale of the posterior).
   */
  double complete_adaptation(double epsilon) const;

 private:
  double counter_;
  double s_bar_;
  double x_bar_;
  double mu_;
  double delta_;
  double gamma_;
  double kappa_;
  double t0_;
};

}  // namespace mcmc
}  // namespace vela

#endif
