#ifndef VELACLI_METHODS_LBFGS_SETTINGS_HPP
#define VELACLI_METHODS_LBFGS_SETTINGS_HPP

#include "velacli/arguments/arg_optimize.hpp"

namespace velacli {
namespace methods {

/**
 * The settings of the quasi-Newton minimiser shared by the optimize (bfgs
 * and lbfgs) and pathfinder groups.
 */
struct lbfgs_settings {
  /** Number of update pairs kept (L-BFGS only; 0 for BFGS). */
  int history_size = 0;
  /** First trial step of the line search. */
  double init_alpha = 0;
  /** Tolerance on the absolute change of the objective. */
  double tol_obj = 0;
  /** Tolerance on the relative change of the objective. */
  double tol_rel_obj = 0;
  /** Tolerance on the gradient norm. */
  double tol_grad = 0;
  /** Tolerance on the relative gradient magnitude. */
  double tol_rel_grad = 0;
  /** Tolerance on the change of the parameters. */
  double tol_param = 0;
};

/** The BFGS settings of `group`; `history_size` stays 0. */
lbfgs_settings read_lbfgs(const arg_bfgs& group);

/** The L-BFGS settings of `group` (an lbfgs or pathfinder group). */
lbfgs_settings read_lbfgs(const arg_lbfgs& group);

}  // namespace methods
}  // namespace velacli

#endif
