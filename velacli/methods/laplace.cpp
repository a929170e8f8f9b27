// The laplace method: draws from the normal approximation at a given mode.

#include "vela/model/log_prob_grad.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/optimize/laplace_sample.hpp"
#include "velacli/arguments/arg_laplace.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <Eigen/Dense>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velacli {
namespace methods {

namespace {

class laplace_method : public method {
 public:
  void configure(argument& group) override {
    const auto& laplace = dynamic_cast<const arg_laplace&>(group);
    s_.mode_file = laplace.mode.value();
    s_.jacobian = laplace.jacobian.value();
    s_.calculate_lp = laplace.calculate_lp.value();
    s_.draws = laplace.draws.value();
  }

  void read_inputs(const input_context& c) override {
    if (s_.mode_file.empty()) {
      std::stringstream msg;
      msg << "Missing mode argument, cannot get laplace sample without "
             "parameter estimates theta-hat";
      throw std::invalid_argument(msg.str());
    }
    check_has_parameters(c.model);
    s_.mode = get_laplace_mode(s_.mode_file, c.model);
    inputs_.emplace_back("mode", s_.mode_file);
    // The sampler's own checks, made here before any output exists; then
    // the mode's values, at which the density cannot be evaluated unless
    // they are finite.
    vela::services::internal::check_laplace_arguments(c.model, s_.mode,
                                                      s_.draws);
    for (Eigen::Index i = 0; i < s_.mode.size(); ++i) {
      if (std::isfinite(s_.mode(i)))
        continue;
      std::stringstream msg;
      msg << "Mode from file \"" << s_.mode_file << "\": unconstrained value "
          << i + 1 << " is " << s_.mode(i) << ", but must be finite.";
      throw std::invalid_argument(msg.str());
    }
    check_density_is_finite(c.model);
  }

  // The diagnostics (the log densities of the draws) are JSON, one file per
  // chain on the diagnostic name with the suffix ".json".
  output_layout layout(const output_request& request) override {
    output_layout out;
    out.num_sample = out.num_diagnostic_csv = out.num_diagnostic_json
        = out.num_metric = request.chains;
    out.sample = file::make_filenames(request.output_file, "", ".csv",
                                      request.chains, request.id);
    if (!request.diagnostic_file.empty())
      out.diagnostic_json = file::make_filenames(
          request.diagnostic_file, "", ".json", request.chains, request.id);
    return out;
  }

  // The sampler reports every failure by throwing; it is logged and the
  // run ends with 78.
  int run(run_context& c) override {
    try {
      if (s_.jacobian)
        sample<true>(c);
      else
        sample<false>(c);
    } catch (const std::bad_alloc&) {
      throw;  // the driver reports memory exhaustion
    } catch (const std::exception& e) {
      c.logger.error(e.what());
      return vela::services::return_code::CONFIG;
    }
    return vela::services::return_code::OK;
  }

 private:
  // A finite mode can still be a point where the density is zero or its
  // gradient overflows (theta = 1e308 in a normal model): the Hessian and
  // every draw's log density would then be non-finite, and the run would
  // end with success. Evaluated as the sampler evaluates it (without
  // constants, with its Jacobian setting). An exception is left to the
  // sampler, which reports it.
  void check_density_is_finite(const vela::model::model_base& model) const {
    Eigen::VectorXd gradient;
    double lp = 0;
    try {
      lp = s_.jacobian
               ? vela::model::log_prob_grad<true, true>(model, s_.mode,
                                                        gradient)
               : vela::model::log_prob_grad<true, false>(model, s_.mode,
                                                         gradient);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      return;
    }
    std::stringstream msg;
    msg << "Mode from file \"" << s_.mode_file << "\": ";
    if (!std::isfinite(lp)) {
      msg << "the log density there is " << lp << ", but must be finite.";
      throw std::invalid_argument(msg.str());
    }
    for (Eigen::Index i = 0; i < gradient.size(); ++i) {
      if (std::isfinite(gradient(i)))
        continue;
      msg << "entry " << i + 1 << " of the gradient of the log density there "
          << "is " << gradient(i) << ", but must be finite.";
      throw std::invalid_argument(msg.str());
    }
  }

  template <bool jacobian>
  void sample(run_context& c) {
    vela::services::internal::laplace_sample<jacobian>(
        c.model, s_.mode, s_.draws, s_.calculate_lp, c.seed, c.refresh,
        c.interrupt, c.logger, c.sample_writers[0],
        c.diagnostic_json_writers[0]);
  }

  struct settings {
    // The mode: an optimization output (CSV) or a JSON file of the
    // constrained values.
    std::string mode_file;
    // The mode on the unconstrained scale.
    Eigen::VectorXd mode;
    // Approximate the density with the Jacobian adjustment.
    bool jacobian = true;
    // Write the log density of each draw.
    bool calculate_lp = true;
    int draws = 0;
  } s_;
};

}  // namespace

std::unique_ptr<method> make_laplace() {
  return std::make_unique<laplace_method>();
}

}  // namespace methods
}  // namespace velacli
