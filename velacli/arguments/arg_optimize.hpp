#ifndef VELACLI_ARGUMENTS_ARG_OPTIMIZE_HPP
#define VELACLI_ARGUMENTS_ARG_OPTIMIZE_HPP

// The optimize subtree: the algorithm (BFGS, L-BFGS or Newton's method)
// with the quasi-Newton settings that Pathfinder shares, the Jacobian
// adjustment, the iterations and the output of every iterate.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/list_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"

namespace velacli {

/** BFGS with line search; its settings are shared by L-BFGS and Pathfinder. */
class arg_bfgs : public categorical_argument {
 public:
  arg_bfgs() : arg_bfgs("bfgs", "BFGS with linesearch") {}

  arg_single_real_pos& init_alpha;
  arg_single_real_pos& tol_obj;
  arg_single_real_pos& tol_rel_obj;
  arg_single_real_pos& tol_grad;
  arg_single_real_pos& tol_rel_grad;
  arg_single_real_pos& tol_param;

 protected:
  /** The BFGS settings under another group's name. */
  arg_bfgs(const char* name, const char* description)
      : categorical_argument(name, description),
        init_alpha(add<arg_single_real_pos>(
            "init_alpha", "Line search step size for first iteration", 0.001)),
        tol_obj(add<arg_single_real_pos>(
            "tol_obj",
            "Convergence tolerance on absolute changes in objective function "
            "value",
            1e-12)),
        tol_rel_obj(add<arg_single_real_pos>(
            "tol_rel_obj",
            "Convergence tolerance on relative changes in objective function "
            "value",
            1e4)),
        tol_grad(add<arg_single_real_pos>(
            "tol_grad", "Convergence tolerance on the norm of the gradient",
            1e-8)),
        tol_rel_grad(add<arg_single_real_pos>(
            "tol_rel_grad",
            "Convergence tolerance on the relative norm of the gradient",
            1e7)),
        tol_param(add<arg_single_real_pos>(
            "tol_param", "Convergence tolerance on changes in parameter value",
            1e-8)) {}
};

/** Number of correction pairs kept by L-BFGS. */
class arg_history_size : public int_argument {
 public:
  arg_history_size()
      : int_argument("history_size", "Amount of history to keep for L-BFGS",
                     "0 < history_size", "5", 5) {}

  bool is_valid(int value) const override { return value > 0; }
};

/** L-BFGS: the BFGS settings and the history size. */
class arg_lbfgs : public arg_bfgs {
 public:
  arg_lbfgs() : arg_lbfgs("lbfgs", "LBFGS with linesearch") {}

  arg_history_size& history_size;

 protected:
  /** The L-BFGS settings under another group's name. */
  arg_lbfgs(const char* name, const char* description)
      : arg_bfgs(name, description), history_size(add<arg_history_size>()) {}
};

/** Newton's method; it has no settings. */
class arg_newton : public categorical_argument {
 public:
  arg_newton() : categorical_argument("newton", "Newton's method") {}
};

/** The optimizer: BFGS, L-BFGS (the default) or Newton. */
class arg_optimize_algo : public list_argument {
 public:
  arg_optimize_algo()
      : list_argument("algorithm", "Optimization algorithm"),
        bfgs(add<arg_bfgs>()),
        lbfgs(add<arg_lbfgs>()),
        newton(add<arg_newton>()) {
    cursor_ = default_cursor_ = 1;
  }

  arg_bfgs& bfgs;
  arg_lbfgs& lbfgs;
  arg_newton& newton;
};

/** Point estimation: a mode of the log density. */
class arg_optimize : public categorical_argument {
 public:
  arg_optimize()
      : categorical_argument("optimize", "Point estimation"),
        algorithm(add<arg_optimize_algo>()),
        jacobian(add<arg_single_bool>(
            "jacobian",
            "When true, include change-of-variables adjustment for "
            "constraining parameter transforms",
            false)),
        iter(add<arg_single_int_pos>("iter", "Total number of iterations",
                                     2000)),
        save_iterations(add<arg_single_bool>(
            "save_iterations", "Stream optimization progress to output?",
            false)) {}

  arg_optimize_algo& algorithm;
  arg_single_bool& jacobian;
  arg_single_int_pos& iter;
  arg_single_bool& save_iterations;
};

}  // namespace velacli

#endif
