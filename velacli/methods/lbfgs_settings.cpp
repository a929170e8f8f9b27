#include "velacli/methods/lbfgs_settings.hpp"

#include "velacli/methods/argument_lookup.hpp"

namespace velacli {
namespace methods {

lbfgs_settings read_lbfgs(argument& group, bool with_history) {
  lbfgs_settings s;
  s.init_alpha = value_of<double>(group, "init_alpha");
  s.tol_obj = value_of<double>(group, "tol_obj");
  s.tol_rel_obj = value_of<double>(group, "tol_rel_obj");
  s.tol_grad = value_of<double>(group, "tol_grad");
  s.tol_rel_grad = value_of<double>(group, "tol_rel_grad");
  s.tol_param = value_of<double>(group, "tol_param");
  if (with_history)
    s.history_size = value_of<int>(group, "history_size");
  return s;
}

}  // namespace methods
}  // namespace velacli
