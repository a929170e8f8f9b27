// The diagnose method: the model's gradient against finite differences at
// the chain's initial values.

#include "vela/services/diagnose/diagnose.hpp"
#include "velacli/arguments/arg_diagnose.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <memory>
#include <sstream>
#include <stdexcept>

namespace velacli {
namespace methods {

namespace {

class diagnose_method : public method {
 public:
  void configure(argument& group) override {
    const arg_test& test = dynamic_cast<const arg_diagnose&>(group).test;
    s_.gradient_test = test.selects(test.gradient);
    if (!s_.gradient_test)
      return;
    s_.epsilon = test.gradient.epsilon.value();
    s_.error = test.gradient.error.value();
  }

  // Refused before any output exists: a model without parameters, and
  // initial values that the search would refuse without evaluating the
  // density.
  void read_inputs(const input_context& c) override {
    check_has_parameters(c.model);
    check_initial_values(c.model, c.inits, c.init_files, c.logger);
  }

  int run(run_context& c) override {
    if (!s_.gradient_test)
      return 1;
    int failed = 0;
    try {
      failed = vela::services::diagnose::diagnose(
          c.model, *c.inits[0], c.seed, c.id, c.init_radius, s_.epsilon,
          s_.error, c.interrupt, c.logger, c.init_writers[0],
          c.sample_writers[0]);
    } catch (const std::domain_error& e) {
      // The search found no start: reported as every other method reports
      // it, so that the driver can say where the initial values came from.
      c.logger.error(e.what());
      return 1;
    }
    // The table shows which coordinates failed; a failed run also says so
    // on the error stream, where scripts look.
    if (failed > 0) {
      std::stringstream msg;
      msg << "Gradient test failed: " << failed << " of "
          << c.model.num_unconstrained_params()
          << " coordinates differ from their finite-difference estimate by "
             "more than the error bound "
          << s_.error << ".";
      c.logger.error(msg);
    }
    return failed;
  }

 private:
  struct settings {
    // The `test` list names the gradient test; any other value fails the
    // run with status 1.
    bool gradient_test = false;
    // Finite-difference step.
    double epsilon = 0;
    // Largest accepted |model gradient - finite difference|.
    double error = 0;
  } s_;
};

}  // namespace

std::unique_ptr<method> make_diagnose() {
  return std::make_unique<diagnose_method>();
}

}  // namespace methods
}  // namespace velacli
