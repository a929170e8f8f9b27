// The optimize method: a mode of the log density by L-BFGS, BFGS or Newton's
// method, with or without the Jacobian adjustment.

#include "vela/model/model_base.hpp"
#include "vela/services/optimize/bfgs.hpp"
#include "vela/services/optimize/lbfgs.hpp"
#include "vela/services/optimize/newton.hpp"
#include "velacli/arguments/arg_optimize.hpp"
#include "velacli/command_helper.hpp"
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
    const auto& optimize = dynamic_cast<const arg_optimize&>(group);
    s_.iter = optimize.iter.value();
    s_.save_iterations = optimize.save_iterations.value();
    s_.jacobian = optimize.jacobian.value();
    const arg_optimize_algo& algorithm = optimize.algorithm;
    s_.algorithm = algorithm.value();
    if (algorithm.selects(algorithm.bfgs))
      s_.lbfgs = read_lbfgs(algorithm.bfgs);
    else if (algorithm.selects(algorithm.lbfgs))
      s_.lbfgs = read_lbfgs(algorithm.lbfgs);
  }

  // Refused before any output exists: a model without parameters, and
  // initial values that the search would refuse without evaluating the
  // density.
  void read_inputs(const input_context& c) override {
    check_has_parameters(c.model);
    check_initial_values(c.model, c.inits, c.init_files, c.logger);
  }

  // The algorithms are compared in the order newton, bfgs, lbfgs; any other
  // value fails the run with status 1.
  int run(run_context& c) override {
    if (s_.algorithm == "newton")
      return s_.jacobian ? newton<true>(c) : newton<false>(c);
    if (s_.algorithm == "bfgs")
      return s_.jacobian ? bfgs<true>(c) : bfgs<false>(c);
    if (s_.algorithm == "lbfgs")
      return s_.jacobian ? lbfgs<true>(c) : lbfgs<false>(c);
    return 1;
  }

 private:
  using model_base = vela::model::model_base;

  template <bool jacobian>
  int newton(run_context& c) {
    return vela::services::optimize::newton<model_base, jacobian>(
        c.model, *c.inits[0], c.seed, c.id, c.init_radius, s_.iter,
        s_.save_iterations, c.interrupt, c.logger, c.init_writers[0],
        c.sample_writers[0]);
  }

  template <bool jacobian>
  int bfgs(run_context& c) {
    const lbfgs_settings& o = s_.lbfgs;
    return vela::services::optimize::bfgs<model_base, jacobian>(
        c.model, *c.inits[0], c.seed, c.id, c.init_radius, o.init_alpha,
        o.tol_obj, o.tol_rel_obj, o.tol_grad, o.tol_rel_grad, o.tol_param,
        s_.iter, s_.save_iterations, c.refresh, c.interrupt, c.logger,
        c.init_writers[0], c.sample_writers[0]);
  }

  template <bool jacobian>
  int lbfgs(run_context& c) {
    const lbfgs_settings& o = s_.lbfgs;
    return vela::services::optimize::lbfgs<model_base, jacobian>(
        c.model, *c.inits[0], c.seed, c.id, c.init_radius, o.history_size,
        o.init_alpha, o.tol_obj, o.tol_rel_obj, o.tol_grad, o.tol_rel_grad,
        o.tol_param, s_.iter, s_.save_iterations, c.refresh, c.interrupt,
        c.logger, c.init_writers[0], c.sample_writers[0]);
  }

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
