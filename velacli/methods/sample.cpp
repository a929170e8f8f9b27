// The sample method: Markov chain Monte Carlo with NUTS or static HMC over a
// unit, diagonal or dense metric, or fixed parameters.

#include "vela/services/sample/fixed_param.hpp"
#include "vela/services/sample/hmc_chains.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/util/read_inv_metric.hpp"
#include "vela/services/util/validate_inv_metric.hpp"

#include "velacli/arguments/arg_sample.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <cstddef>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velacli {
namespace methods {

namespace {

namespace svc = vela::services::sample;

class sample_method : public method {
 public:
  void configure(argument& group) override {
    const auto& sample = dynamic_cast<const arg_sample&>(group);
    hmc_.num_warmup = sample.num_warmup.value();
    hmc_.num_samples = sample.num_samples.value();
    hmc_.num_thin = sample.thin.value();
    hmc_.save_warmup = sample.save_warmup.value();
    algorithm_ = sample.algorithm.value();
    hmc_.adapt = sample.adapt.engaged.value();
    save_metric_ = sample.adapt.save_metric.value();
    const arg_hmc& hmc = sample.algorithm.hmc;
    // Fixed parameters read nothing more.
    if (!sample.algorithm.selects(hmc))
      return;
    metric_file_ = hmc.metric_file.value();
    hmc_.stepsize = hmc.stepsize.value();
    hmc_.stepsize_jitter = hmc.stepsize_jitter.value();
    if (hmc.engine.selects(hmc.engine.nuts)) {
      hmc_.engine = svc::hmc_engine::nuts;
      hmc_.max_depth = hmc.engine.nuts.max_depth.value();
    } else if (hmc.engine.selects(hmc.engine.static_engine)) {
      // Static HMC runs one chain.
      if (sample.num_chains.value() > 1)
        throw std::invalid_argument(
            "Argument 'num_chains' is unavailable for the 'static' HMC "
            "engine.");
      hmc_.engine = svc::hmc_engine::static_integration;
      hmc_.int_time = hmc.engine.static_engine.int_time.value();
    } else {
      known_sampler_ = false;
    }
    if (hmc.metric.selects(hmc.metric.dense_e))
      hmc_.metric = svc::hmc_metric::dense;
    else if (hmc.metric.selects(hmc.metric.diag_e))
      hmc_.metric = svc::hmc_metric::diag;
    else if (hmc.metric.selects(hmc.metric.unit_e))
      hmc_.metric = svc::hmc_metric::unit;
    else
      known_sampler_ = false;
    if (hmc_.adapt) {
      const arg_adapt& adapt = sample.adapt;
      hmc_.delta = adapt.delta.value();
      hmc_.gamma = adapt.gamma.value();
      hmc_.kappa = adapt.kappa.value();
      hmc_.t0 = adapt.t0.value();
      hmc_.init_buffer = adapt.init_buffer.value();
      hmc_.term_buffer = adapt.term_buffer.value();
      hmc_.window = adapt.window.value();
    }
  }

  // The adapted metric exists only where warm-up adapts.
  void check_outputs() override {
    if (save_metric_ && !hmc_.adapt) {
      std::stringstream msg;
      msg << "Saving the adapted metric (save_metric=1) can only be enabled "
             "when adaptation is engaged (adapt engaged=1)"
          << std::endl;
      throw std::invalid_argument(msg.str());
    }
  }

  void read_inputs(const input_context& c) override {
    // Fixed parameters take no warm-up.
    if (algorithm_ != "fixed_param" && hmc_.num_warmup == 0 && hmc_.adapt) {
      std::stringstream msg;
      msg << "The number of warmup samples (num_warmup) must be greater than "
          << "zero if adaptation is enabled." << std::endl;
      throw std::invalid_argument(msg.str());
    }
    check_has_parameters(c.model);
    // A named metric file is read whatever the metric, so that a file that
    // cannot be read fails the run even where the unit metric ignores it.
    // It is read for its inverse metric alone, so that the file a run with
    // save_metric wrote starts a later run.
    if (algorithm_ == "hmc" && !metric_file_.empty()) {
      std::vector<std::string> read;
      metric_contexts_ = get_vec_var_context(metric_file_, c.chains, c.id,
                                             &read, "inv_metric");
      for (const std::string& name : read)
        inputs_.emplace_back("metric_file", name);
    }
    // The service checks the initial values, then each chain's metric, only
    // once the outputs exist; the same checks run here first, so that a
    // run they fail leaves every file as it was.
    check_initial_values(c.model, c.inits, c.init_files, c.logger);
    check_metrics(c);
  }

  // The adapted metric goes to one JSON file per chain, named after the
  // output file with the tag "_metric".
  output_layout layout(const output_request& request) override {
    output_layout out = method::layout(request);
    if (save_metric_)
      out.metric = file::make_filenames(request.output_file, "_metric",
                                        ".json", request.chains, request.id);
    return out;
  }

  int run(run_context& c) override {
    if (algorithm_ == "fixed_param")
      return svc::fixed_param(c.model, c.chains, c.inits, c.seed, c.id,
                              c.init_radius, hmc_.num_samples, hmc_.num_thin,
                              c.refresh, c.interrupt, c.logger,
                              c.init_writers, c.sample_writers,
                              c.diagnostic_writers);
    if (algorithm_ != "hmc" || !known_sampler_)
      return 1;
    hmc_.random_seed = c.seed;
    hmc_.chain = c.id;
    hmc_.init_radius = c.init_radius;
    hmc_.refresh = c.refresh;
    // Without a metric file the chains start from the unit default.
    svc::per_chain<const vela::io::var_context> inv_metric;
    if (!metric_contexts_.empty())
      inv_metric = metric_contexts_;
    // Several chains of NUTS over a diagonal metric without adaptation leave
    // a failed chain's exception to main, which reports it, as the entry
    // hmc_nuts_diag_e does.
    const bool unguarded = hmc_.engine == svc::hmc_engine::nuts
                           && hmc_.metric == svc::hmc_metric::diag
                           && !hmc_.adapt;
    return svc::run_hmc_chains(
        c.model, c.chains, hmc_, c.inits, inv_metric, c.interrupt, c.logger,
        c.init_writers, c.sample_writers, c.diagnostic_writers,
        c.metric_writers,
        unguarded ? svc::loop_failure::escapes : svc::loop_failure::reported);
  }

 private:
  // The metric each chain's sampler would be given, read and validated as
  // the service does it: the same lines at error level, then the
  // std::domain_error "Initialization failure".
  void check_metrics(const input_context& c) const {
    const std::size_t n = c.model.num_unconstrained_params();
    for (const context_ptr& metric : metric_contexts_) {
      if (hmc_.metric == svc::hmc_metric::diag)
        vela::services::util::validate_diag_inv_metric(
            vela::services::util::read_diag_inv_metric(*metric, n, c.logger),
            c.logger);
      else if (hmc_.metric == svc::hmc_metric::dense)
        vela::services::util::validate_dense_inv_metric(
            vela::services::util::read_dense_inv_metric(*metric, n, c.logger),
            c.logger);
    }
  }

  // The sampler's settings, all but the chains' seed, ids, initial radius
  // and refresh, which the run supplies; num_samples and thin serve fixed
  // parameters too.
  svc::hmc_settings hmc_;
  // "hmc" or "fixed_param".
  std::string algorithm_;
  // Whether the engine and metric are ones the runner has; the argument
  // tree admits no other.
  bool known_sampler_ = true;
  // Write the adapted step size and inverse metric as JSON.
  bool save_metric_ = false;
  // Initial inverse metric, per chain as the initial values are.
  std::string metric_file_;
  std::vector<context_ptr> metric_contexts_;
};

}  // namespace

std::unique_ptr<method> make_sample() {
  return std::make_unique<sample_method>();
}

}  // namespace methods
}  // namespace velacli
