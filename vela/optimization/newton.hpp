#ifndef VELA_OPTIMIZATION_NEWTON_HPP
#define VELA_OPTIMIZATION_NEWTON_HPP

// Newton's method for a mode of the log density, with a Hessian forced to
// be negative definite and a backtracking step: a modified Newton method
// in the sense of Nocedal and Wright, Numerical Optimization, 2nd ed.,
// Section 3.4 (the eigenvalue modification, p. 50).

#include "vela/model/grad_hess_log_prob.hpp"
#include "vela/model/log_prob_grad.hpp"

#include <Eigen/Core>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace vela {
namespace optimization {

/**
 * Overwrites g by the solution d of M d = g, where M = V diag(-|lambda|) V^T
 * has the eigenvectors V and the eigenvalues lambda of the symmetric H with
 * their signs made negative: d = -V diag(1/|lambda|) V^T g. So x - d is
 * an ascent step for the log density even where H is not negative
 * definite. A zero eigenvalue gives non-finite components.
 */
void make_negative_definite_and_solve(Eigen::MatrixXd& H, Eigen::VectorXd& g);

/**
 * One Newton step from params_r: the log density f0, its gradient and a
 * finite-difference Hessian at the point, the direction of
 * `make_negative_definite_and_solve`, then the trial points
 * x - 2^-k d for k = 0, ..., 166 until one has a log density of at least
 * f0. A trial whose log density is NaN, or that the model refuses with
 * std::domain_error, is rejected like a decrease: the run must never move
 * to a point where the density cannot be evaluated.
 *
 * @param params_r in: the current point; out: the accepted trial, or
 *   unchanged when all 167 trials were rejected
 * @return the log density at the new point (f0 when nothing was accepted)
 * @throw whatever the Hessian evaluation throws, and exceptions other
 *   than std::domain_error from a trial
 */
template <bool jacobian, typename M>
double newton_step(M& model, std::vector<double>& params_r,
                   std::vector<int>& params_i) {
  std::vector<double> gradient;
  std::vector<double> hessian;
  const double f0 = vela::model::grad_hess_log_prob<true, jacobian>(
      model, params_r, params_i, gradient, hessian);
  const Eigen::Index n = static_cast<Eigen::Index>(params_r.size());
  Eigen::MatrixXd H = Eigen::Map<Eigen::MatrixXd>(hessian.data(), n, n);
  Eigen::VectorXd g = Eigen::Map<Eigen::VectorXd>(gradient.data(), n);
  make_negative_definite_and_solve(H, g);

  std::vector<double> new_params_r(params_r.size());
  double step_size = 2.0;
  double f1 = f0;
  // 167 halvings take the step from 1 to about 1.7e-50: far below any
  // change of a double-precision point of ordinary scale.
  for (int k = 0; k < 167; ++k) {
    step_size *= 0.5;
    for (Eigen::Index i = 0; i < n; ++i)
      new_params_r[static_cast<std::size_t>(i)]
          = params_r[static_cast<std::size_t>(i)] - step_size * g[i];
    try {
      f1 = vela::model::log_prob_grad<true, jacobian>(model, new_params_r,
                                                      params_i, gradient);
    } catch (const std::domain_error&) {
      continue;
    }
    if (f1 >= f0) {
      params_r = new_params_r;
      return f1;
    }
  }
  return f0;
}

}  // namespace optimization
}  // namespace vela

#endif
