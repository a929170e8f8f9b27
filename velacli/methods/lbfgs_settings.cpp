/*
 * Copies a group's argument values into a plain settings struct.
 */
#include "velacli/methods/lbfgs_settings.hpp"

namespace velacli {
namespace methods {

lbfgs_settings read_lbfgs(const arg_bfgs& group) {
  lbfgs_settings s;
  s.init_alpha = group.init_alpha.value();
  s.tol_obj = group.tol_obj.value();
  s.tol_rel_obj = group.tol_rel_obj.value();
  s.tol_grad = group.tol_grad.value();
  s.tol_rel_grad = group.tol_rel_grad.value();
  s.tol_param = group.tol_param.value();
  return s;
}

lbfgs_settings read_lbfgs(const arg_lbfgs& group) {
  // The cast picks the BFGS overload for the shared fields; without it the call would resolve to
  // this same function and recurse without end.
  lbfgs_settings s = read_lbfgs(static_cast<const arg_bfgs&>(group));
  s.history_size = group.history_size.value();
  return s;
}

}  // namespace methods
}  // namespace velacli
