// The variational method: ADVI with a mean-field or full-rank Gaussian
// family.

#include "vela/services/experimental/advi/fullrank.hpp"
#include "vela/services/experimental/advi/meanfield.hpp"
#include "velacli/arguments/arg_variational.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <memory>
#include <string>

namespace velacli {
namespace methods {

namespace {

class variational_method : public method {
 public:
  void configure(argument& group) override {
    const auto& variational = dynamic_cast<const arg_variational&>(group);
    s_.algorithm = variational.algorithm.value();
    s_.grad_samples = variational.grad_samples.value();
    s_.elbo_samples = variational.elbo_samples.value();
    s_.iter = variational.iter.value();
    s_.tol_rel_obj = variational.tol_rel_obj.value();
    s_.eta = variational.eta.value();
    s_.adapt_engaged = variational.adapt.engaged.value();
    s_.adapt_iter = variational.adapt.iter.value();
    s_.eval_elbo = variational.eval_elbo.value();
    s_.output_samples = variational.output_samples.value();
  }

  // Refused before any output exists: a model without parameters, and
  // initial values that the search would refuse without evaluating the
  // density.
  void read_inputs(const input_context& c) override {
    check_has_parameters(c.model);
    check_initial_values(c.model, c.inits, c.init_files, c.logger);
  }

  // The interrupt is passed for the services' common signature; the fit
  // does not poll it.
  int run(run_context& c) override {
    namespace advi = vela::services::experimental::advi;
    auto* service = s_.algorithm == "fullrank"
                        ? &advi::fullrank<vela::model::model_base>
                        : s_.algorithm == "meanfield"
                              ? &advi::meanfield<vela::model::model_base>
                              : nullptr;
    if (!service)
      return 1;
    return service(c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                   s_.grad_samples, s_.elbo_samples, s_.iter, s_.tol_rel_obj,
                   s_.eta, s_.adapt_engaged, s_.adapt_iter, s_.eval_elbo,
                   s_.output_samples, c.interrupt, c.logger,
                   c.init_writers[0], c.sample_writers[0],
                   c.diagnostic_writers[0]);
  }

 private:
  struct settings {
    // "meanfield" or "fullrank".
    std::string algorithm;
    // Monte Carlo draws per gradient and per ELBO estimate.
    int grad_samples = 0, elbo_samples = 0;
    int iter = 0;
    // Converged when the relative change of the ELBO falls below this.
    double tol_rel_obj = 0;
    // Step-size scale; adapted when adapt_engaged, over adapt_iter
    // iterations per trial.
    double eta = 0;
    bool adapt_engaged = false;
    int adapt_iter = 0;
    // Iterations between ELBO evaluations.
    int eval_elbo = 0;
    // Draws of the approximation to write.
    int output_samples = 0;
  } s_;
};

}  // namespace

std::unique_ptr<method> make_variational() {
  return std::make_unique<variational_method>();
}

}  // namespace methods
}  // namespace velacli
