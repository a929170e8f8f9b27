// The sample method: Markov chain Monte Carlo with NUTS or static HMC over a
// unit, diagonal or dense metric, or fixed parameters.

#include "vela/services/sample/fixed_param.hpp"
#include "vela/services/sample/hmc_nuts_dense_e.hpp"
#include "vela/services/sample/hmc_nuts_dense_e_adapt.hpp"
#include "vela/services/sample/hmc_nuts_diag_e.hpp"
#include "vela/services/sample/hmc_nuts_diag_e_adapt.hpp"
#include "vela/services/sample/hmc_nuts_unit_e.hpp"
#include "vela/services/sample/hmc_nuts_unit_e_adapt.hpp"
#include "vela/services/sample/hmc_static_dense_e.hpp"
#include "vela/services/sample/hmc_static_dense_e_adapt.hpp"
#include "vela/services/sample/hmc_static_diag_e.hpp"
#include "vela/services/sample/hmc_static_diag_e_adapt.hpp"
#include "vela/services/sample/hmc_static_unit_e.hpp"
#include "vela/services/sample/hmc_static_unit_e_adapt.hpp"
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

// The settings of a sampling run, as read from the argument tree.
struct settings {
  int num_warmup = 0, num_samples = 0, thin = 1;
  bool save_warmup = false;
  // "hmc" or "fixed_param".
  std::string algorithm;
  bool adapt_engaged = false;
  // Write the adapted step size and inverse metric as JSON.
  bool save_metric = false;
  // hmc only: "unit_e", "diag_e" or "dense_e"; "nuts" or "static".
  std::string metric, engine;
  // Initial inverse metric, per chain as the initial values are.
  std::string metric_file;
  std::vector<context_ptr> metric_contexts;
  double stepsize = 0, stepsize_jitter = 0;
  // nuts: the largest tree depth; static: the integration time.
  int max_depth = 0;
  double int_time = 0;
  // Adaptation: dual averaging (delta the target acceptance, gamma,
  // kappa, t0) and the metric windows.
  double delta = 0, gamma = 0, kappa = 0, t0 = 0;
  unsigned int init_buffer = 0, term_buffer = 0, window = 0;
};

namespace svc = vela::services::sample;

// Calls a NUTS entry with the metric contexts when a metric file was read,
// and its form without them (which builds the unit default) otherwise.
template <class Call>
int with_metric_contexts(const settings& s, Call call) {
  if (s.metric_contexts.empty())
    return call();
  return call(s.metric_contexts);
}

// The same for a static HMC entry, which runs one chain: the first context.
template <class Call>
int with_first_metric_context(const settings& s, Call call) {
  if (s.metric_contexts.empty())
    return call();
  return call(*s.metric_contexts[0]);
}

// One row per engine, adaptation and metric. NUTS entries take every
// chain's inputs and writers; static HMC, which runs one chain, the first.
struct hmc_entry {
  const char* engine;
  bool adapt;
  const char* metric;
  int (*run)(run_context& c, const settings& s);
};

const hmc_entry hmc_entries[] = {
    {"nuts", true, "dense_e",
     [](run_context& c, const settings& s) {
       return with_metric_contexts(s, [&](const auto&... metric) {
         return svc::hmc_nuts_dense_e_adapt(
             c.model, c.chains, c.inits, metric..., c.seed, c.id,
             c.init_radius, s.num_warmup, s.num_samples, s.thin,
             s.save_warmup, c.refresh, s.stepsize, s.stepsize_jitter,
             s.max_depth, s.delta, s.gamma, s.kappa, s.t0, s.init_buffer,
             s.term_buffer, s.window, c.interrupt, c.logger, c.init_writers,
             c.sample_writers, c.diagnostic_writers, c.metric_writers);
       });
     }},
    {"nuts", true, "diag_e",
     [](run_context& c, const settings& s) {
       return with_metric_contexts(s, [&](const auto&... metric) {
         return svc::hmc_nuts_diag_e_adapt(
             c.model, c.chains, c.inits, metric..., c.seed, c.id,
             c.init_radius, s.num_warmup, s.num_samples, s.thin,
             s.save_warmup, c.refresh, s.stepsize, s.stepsize_jitter,
             s.max_depth, s.delta, s.gamma, s.kappa, s.t0, s.init_buffer,
             s.term_buffer, s.window, c.interrupt, c.logger, c.init_writers,
             c.sample_writers, c.diagnostic_writers, c.metric_writers);
       });
     }},
    {"nuts", true, "unit_e",
     [](run_context& c, const settings& s) {
       return svc::hmc_nuts_unit_e_adapt(
           c.model, c.chains, c.inits, c.seed, c.id, c.init_radius,
           s.num_warmup, s.num_samples, s.thin, s.save_warmup, c.refresh,
           s.stepsize, s.stepsize_jitter, s.max_depth, s.delta, s.gamma,
           s.kappa, s.t0, c.interrupt, c.logger, c.init_writers,
           c.sample_writers, c.diagnostic_writers, c.metric_writers);
     }},
    {"nuts", false, "dense_e",
     [](run_context& c, const settings& s) {
       return with_metric_contexts(s, [&](const auto&... metric) {
         return svc::hmc_nuts_dense_e(
             c.model, c.chains, c.inits, metric..., c.seed, c.id,
             c.init_radius, s.num_warmup, s.num_samples, s.thin,
             s.save_warmup, c.refresh, s.stepsize, s.stepsize_jitter,
             s.max_depth, c.interrupt, c.logger, c.init_writers,
             c.sample_writers, c.diagnostic_writers);
       });
     }},
    {"nuts", false, "diag_e",
     [](run_context& c, const settings& s) {
       return with_metric_contexts(s, [&](const auto&... metric) {
         return svc::hmc_nuts_diag_e(
             c.model, c.chains, c.inits, metric..., c.seed, c.id,
             c.init_radius, s.num_warmup, s.num_samples, s.thin,
             s.save_warmup, c.refresh, s.stepsize, s.stepsize_jitter,
             s.max_depth, c.interrupt, c.logger, c.init_writers,
             c.sample_writers, c.diagnostic_writers);
       });
     }},
    {"nuts", false, "unit_e",
     [](run_context& c, const settings& s) {
       return svc::hmc_nuts_unit_e(
           c.model, c.chains, c.inits, c.seed, c.id, c.init_radius,
           s.num_warmup, s.num_samples, s.thin, s.save_warmup, c.refresh,
           s.stepsize, s.stepsize_jitter, s.max_depth, c.interrupt, c.logger,
           c.init_writers, c.sample_writers, c.diagnostic_writers);
     }},
    {"static", true, "dense_e",
     [](run_context& c, const settings& s) {
       return with_first_metric_context(s, [&](const auto&... metric) {
         return svc::hmc_static_dense_e_adapt(
             c.model, *c.inits[0], metric..., c.seed, c.id, c.init_radius,
             s.num_warmup, s.num_samples, s.thin, s.save_warmup, c.refresh,
             s.stepsize, s.stepsize_jitter, s.int_time, s.delta, s.gamma,
             s.kappa, s.t0, s.init_buffer, s.term_buffer, s.window,
             c.interrupt, c.logger, c.init_writers[0], c.sample_writers[0],
             c.diagnostic_writers[0], c.metric_writers[0]);
       });
     }},
    {"static", true, "diag_e",
     [](run_context& c, const settings& s) {
       return with_first_metric_context(s, [&](const auto&... metric) {
         return svc::hmc_static_diag_e_adapt(
             c.model, *c.inits[0], metric..., c.seed, c.id, c.init_radius,
             s.num_warmup, s.num_samples, s.thin, s.save_warmup, c.refresh,
             s.stepsize, s.stepsize_jitter, s.int_time, s.delta, s.gamma,
             s.kappa, s.t0, s.init_buffer, s.term_buffer, s.window,
             c.interrupt, c.logger, c.init_writers[0], c.sample_writers[0],
             c.diagnostic_writers[0], c.metric_writers[0]);
       });
     }},
    {"static", true, "unit_e",
     [](run_context& c, const settings& s) {
       return svc::hmc_static_unit_e_adapt(
           c.model, *c.inits[0], c.seed, c.id, c.init_radius, s.num_warmup,
           s.num_samples, s.thin, s.save_warmup, c.refresh, s.stepsize,
           s.stepsize_jitter, s.int_time, s.delta, s.gamma, s.kappa, s.t0,
           c.interrupt, c.logger, c.init_writers[0], c.sample_writers[0],
           c.diagnostic_writers[0], c.metric_writers[0]);
     }},
    {"static", false, "dense_e",
     [](run_context& c, const settings& s) {
       return with_first_metric_context(s, [&](const auto&... metric) {
         return svc::hmc_static_dense_e(
             c.model, *c.inits[0], metric..., c.seed, c.id, c.init_radius,
             s.num_warmup, s.num_samples, s.thin, s.save_warmup, c.refresh,
             s.stepsize, s.stepsize_jitter, s.int_time, c.interrupt,
             c.logger, c.init_writers[0], c.sample_writers[0],
             c.diagnostic_writers[0]);
       });
     }},
    {"static", false, "diag_e",
     [](run_context& c, const settings& s) {
       return with_first_metric_context(s, [&](const auto&... metric) {
         return svc::hmc_static_diag_e(
             c.model, *c.inits[0], metric..., c.seed, c.id, c.init_radius,
             s.num_warmup, s.num_samples, s.thin, s.save_warmup, c.refresh,
             s.stepsize, s.stepsize_jitter, s.int_time, c.interrupt,
             c.logger, c.init_writers[0], c.sample_writers[0],
             c.diagnostic_writers[0]);
       });
     }},
    {"static", false, "unit_e",
     [](run_context& c, const settings& s) {
       return svc::hmc_static_unit_e(
           c.model, *c.inits[0], c.seed, c.id, c.init_radius, s.num_warmup,
           s.num_samples, s.thin, s.save_warmup, c.refresh, s.stepsize,
           s.stepsize_jitter, s.int_time, c.interrupt, c.logger,
           c.init_writers[0], c.sample_writers[0], c.diagnostic_writers[0]);
     }},
};

class sample_method : public method {
 public:
  void configure(argument& group) override {
    const auto& sample = dynamic_cast<const arg_sample&>(group);
    s_.num_warmup = sample.num_warmup.value();
    s_.num_samples = sample.num_samples.value();
    s_.thin = sample.thin.value();
    s_.save_warmup = sample.save_warmup.value();
    s_.algorithm = sample.algorithm.value();
    s_.adapt_engaged = sample.adapt.engaged.value();
    s_.save_metric = sample.adapt.save_metric.value();
    if (s_.save_metric && !s_.adapt_engaged) {
      std::stringstream msg;
      msg << "Saving the adapted metric (save_metric=1) can only be enabled "
             "when adaptation is engaged (adapt engaged=1)"
          << std::endl;
      throw std::invalid_argument(msg.str());
    }
    const arg_hmc& hmc = sample.algorithm.hmc;
    // Fixed parameters read nothing more.
    if (!sample.algorithm.selects(hmc))
      return;
    s_.metric = hmc.metric.value();
    s_.metric_file = hmc.metric_file.value();
    s_.stepsize = hmc.stepsize.value();
    s_.stepsize_jitter = hmc.stepsize_jitter.value();
    s_.engine = hmc.engine.value();
    if (hmc.engine.selects(hmc.engine.nuts))
      s_.max_depth = hmc.engine.nuts.max_depth.value();
    else if (hmc.engine.selects(hmc.engine.static_engine))
      s_.int_time = hmc.engine.static_engine.int_time.value();
    if (s_.adapt_engaged) {
      const arg_adapt& adapt = sample.adapt;
      s_.delta = adapt.delta.value();
      s_.gamma = adapt.gamma.value();
      s_.kappa = adapt.kappa.value();
      s_.t0 = adapt.t0.value();
      s_.init_buffer = adapt.init_buffer.value();
      s_.term_buffer = adapt.term_buffer.value();
      s_.window = adapt.window.value();
    }
  }

  void read_inputs(const input_context& c) override {
    // Fixed parameters take no warm-up.
    if (s_.algorithm != "fixed_param" && s_.num_warmup == 0
        && s_.adapt_engaged) {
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
    if (s_.algorithm == "hmc" && !s_.metric_file.empty()) {
      std::vector<std::string> read;
      s_.metric_contexts = get_vec_var_context(s_.metric_file, c.chains, c.id,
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
    if (s_.save_metric)
      out.metric = file::make_filenames(request.output_file, "_metric",
                                        ".json", request.chains, request.id);
    return out;
  }

  // The service of every combination of engine, adaptation and metric, one
  // row each; a row calls its entry with the metric contexts when a metric
  // file was read and without them (the entry's unit default) otherwise.
  int run(run_context& c) override {
    if (s_.algorithm == "fixed_param")
      return svc::fixed_param(c.model, c.chains, c.inits, c.seed, c.id,
                              c.init_radius, s_.num_samples, s_.thin,
                              c.refresh, c.interrupt, c.logger,
                              c.init_writers, c.sample_writers,
                              c.diagnostic_writers);
    if (s_.algorithm != "hmc")
      return 1;
    for (const hmc_entry& e : hmc_entries)
      if (s_.engine == e.engine && s_.adapt_engaged == e.adapt
          && s_.metric == e.metric)
        return e.run(c, s_);
    return 1;
  }

 private:
  // The metric each chain's sampler would be given, read and validated as
  // the service does it: the same lines at error level, then the
  // std::domain_error "Initialization failure".
  void check_metrics(const input_context& c) const {
    const std::size_t n = c.model.num_unconstrained_params();
    for (const context_ptr& metric : s_.metric_contexts) {
      if (s_.metric == "diag_e")
        vela::services::util::validate_diag_inv_metric(
            vela::services::util::read_diag_inv_metric(*metric, n, c.logger),
            c.logger);
      else if (s_.metric == "dense_e")
        vela::services::util::validate_dense_inv_metric(
            vela::services::util::read_dense_inv_metric(*metric, n, c.logger),
            c.logger);
    }
  }

  settings s_;
};

}  // namespace

std::unique_ptr<method> make_sample() {
  return std::make_unique<sample_method>();
}

}  // namespace methods
}  // namespace velacli
