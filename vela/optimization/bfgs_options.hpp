#ifndef VELA_OPTIMIZATION_BFGS_OPTIONS_HPP
#define VELA_OPTIMIZATION_BFGS_OPTIONS_HPP

// The settings of the quasi-Newton minimiser: one struct for its line
// search, one for its convergence tests. f is the objective (minus the log
// density), g its gradient, p the search direction, eps the double machine
// epsilon.

#include <cstddef>

namespace vela {
namespace optimization {

template <typename Scalar = double>
struct LSOptions {
  /** c1: accept alpha when f(x + alpha p) <= f(x) + c1 alpha (g . p). */
  Scalar sufficient_decrease = 1e-4;
  /** c2: accept alpha when |g(x + alpha p) . p| <= -c2 (g . p). */
  Scalar curvature = 0.9;
  /** First trial step of the first iteration and after a reset. */
  Scalar initial_step = 1e-3;
  /** Lower end of the first bracket; the interpolated first trial step is
      at least 1.01 times this. */
  Scalar minimum_step = 1e-12;
  /** Step enlargements (by 10) allowed in one line search. */
  Scalar max_iterations = 20;
  /** Consecutive step reductions allowed after failed evaluations. */
  Scalar max_restarts = 10;
};

template <typename Scalar = double>
struct ConvergenceOptions {
  /** Stop (code 40) when the iteration count reaches this. */
  std::size_t max_iterations = 10000;
  /** Stop (code 10) when ||x_k - x_{k-1}|| < this. */
  Scalar param_tolerance = 1e-8;
  /** Stop (code 20) when |f_{k-1} - f_k| < this. */
  Scalar objective_tolerance = 1e-12;
  /** Stop (code 21) when
      |f_{k-1} - f_k| / max(objective_scale, |f_k|, |f_{k-1}|) < this eps. */
  Scalar relative_objective_tolerance = 1e4;
  /** Floor of the denominators of both relative tests. */
  Scalar objective_scale = 1.0;
  /** Stop (code 30) when ||g_k|| < this. */
  Scalar gradient_tolerance = 1e-8;
  /** Stop (code 31) when -(p_k . g_k) / max(objective_scale, |f_k|)
      < this eps, with p_k the new direction. */
  Scalar relative_gradient_tolerance = 1e3;
};

}  // namespace optimization
}  // namespace vela

#endif
