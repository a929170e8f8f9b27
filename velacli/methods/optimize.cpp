// The optimize method: a mode of the log density by L-BFGS, BFGS or Newton's
// method, with or without the Jacobian adjustment.

#include "velacli/methods/argument_lookup.hpp"
#include "velacli/methods/lbfgs_settings.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <memory>
#include <string>

namespace velacli {
namespace methods {

namespace {

class optimize_method : public method {
 public:
  void configure(argument& group) override {
    s_.iter = value_of<int>(group, "iter");
    s_.save_iterations = value_of<bool>(group, "save_iterations");
    s_.jacobian = value_of<bool>(group, "jacobian");
    list_argument* algorithm = as_list(child(&group, "algorithm"));
    s_.algorithm = algorithm->value();
    if (s_.algorithm == "bfgs")
      s_.lbfgs = read_lbfgs(*algorithm->arg("bfgs"), false);
    else if (s_.algorithm == "lbfgs")
      s_.lbfgs = read_lbfgs(*algorithm->arg("lbfgs"), true);
  }

  // Not in this build yet: vela::services::optimize::newton, bfgs or lbfgs
  // (compared in this order; any other value: 1), Jacobian flag
  // s_.jacobian, with model, inits[0], seed, id, radius, [the lbfgs
  // settings: history_size (lbfgs only), init_alpha, tol_obj, tol_rel_obj,
  // tol_grad, tol_rel_grad, tol_param], iter, save_iterations, refresh,
  // interrupt, logger, init writer 0, draw writer 0.
  int run(run_context&) override { return 1; }
  bool available() const override { return false; }

 private:
  struct settings {
    int iter = 0;
    // Write every iterate, not only the mode.
    bool save_iterations = false;
    // Maximise the density with the Jacobian adjustment (a mode on the
    // unconstrained scale) instead of without it.
    bool jacobian = false;
    // "newton", "bfgs" or "lbfgs".
    std::string algorithm;
    lbfgs_settings lbfgs;
  } s_;
};

}  // namespace

std::unique_ptr<method> make_optimize() {
  return std::make_unique<optimize_method>();
}

}  // namespace methods
}  // namespace velacli
