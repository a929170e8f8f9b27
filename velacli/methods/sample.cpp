// The sample method: Markov chain Monte Carlo with NUTS or static HMC over a
// unit, diagonal or dense metric, or fixed parameters.

#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/argument_lookup.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velacli {
namespace methods {

namespace {

class sample_method : public method {
 public:
  void configure(argument& group) override {
    s_.num_warmup = value_of<int>(group, "num_warmup");
    s_.num_samples = value_of<int>(group, "num_samples");
    s_.thin = value_of<int>(group, "thin");
    s_.save_warmup = value_of<bool>(group, "save_warmup");
    s_.algorithm = choice_of(group, "algorithm");
    s_.adapt_engaged = value_of<bool>(group, "adapt", "engaged");
    s_.save_metric = value_of<bool>(group, "adapt", "save_metric");
    if (s_.save_metric && !s_.adapt_engaged) {
      std::stringstream msg;
      msg << "Saving the adapted metric (save_metric=1) can only be enabled "
             "when adaptation is engaged (adapt engaged=1)"
          << std::endl;
      throw std::invalid_argument(msg.str());
    }
    // Fixed parameters read nothing more.
    if (s_.algorithm != "hmc")
      return;
    argument& hmc = *child(child(&group, "algorithm"), "hmc");
    s_.metric = choice_of(hmc, "metric");
    s_.metric_file = value_of<std::string>(hmc, "metric_file");
    s_.stepsize = value_of<double>(hmc, "stepsize");
    s_.stepsize_jitter = value_of<double>(hmc, "stepsize_jitter");
    s_.engine = choice_of(hmc, "engine");
    if (s_.engine == "nuts")
      s_.max_depth = value_of<int>(hmc, "engine", "nuts", "max_depth");
    else if (s_.engine == "static")
      s_.int_time = value_of<double>(hmc, "engine", "static", "int_time");
    if (s_.adapt_engaged) {
      argument& adapt = *child(&group, "adapt");
      s_.delta = value_of<double>(adapt, "delta");
      s_.gamma = value_of<double>(adapt, "gamma");
      s_.kappa = value_of<double>(adapt, "kappa");
      s_.t0 = value_of<double>(adapt, "t0");
      s_.init_buffer = value_of<unsigned int>(adapt, "init_buffer");
      s_.term_buffer = value_of<unsigned int>(adapt, "term_buffer");
      s_.window = value_of<unsigned int>(adapt, "window");
    }
  }

  void read_inputs(const input_context& c) override {
    if (s_.algorithm == "fixed_param")
      return;
    if (s_.num_warmup == 0 && s_.adapt_engaged) {
      std::stringstream msg;
      msg << "The number of warmup samples (num_warmup) must be greater than "
          << "zero if adaptation is enabled." << std::endl;
      throw std::invalid_argument(msg.str());
    }
    // A named metric file is read whatever the metric, so that a file that
    // cannot be read fails the run even where the unit metric ignores it.
    if (s_.algorithm == "hmc" && !s_.metric_file.empty()) {
      std::vector<std::string> read;
      s_.metric_contexts
          = get_vec_var_context(s_.metric_file, c.chains, c.id, &read);
      for (const std::string& name : read)
        inputs_.emplace_back("metric_file", name);
    }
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

  // Not in this build yet. "fixed_param": vela::services::sample::
  // fixed_param(model, chains, inits, seed, id, radius, num_samples, thin,
  // refresh, interrupt, logger, init writers, draw writers, diagnostic
  // writers). "hmc": the hmc_nuts_* service (several-chain form: model,
  // chains, inits, [metric contexts], seed, id, radius, num_warmup,
  // num_samples, thin, save_warmup, refresh, stepsize, stepsize_jitter,
  // max_depth, [delta, gamma, kappa, t0, [init_buffer, term_buffer,
  // window]], interrupt, logger, init, draw and diagnostic writers,
  // [metric writers]) or the hmc_static_* service (single chain: inits[0],
  // [the first metric context], ..., int_time instead of max_depth, writers
  // 0 and no metric writer) chosen by engine, adapt_engaged, metric (dense_e,
  // diag_e, unit_e; the unit metric takes no metric context and no
  // buffers) and whether metric contexts were read. Any other value: 1.
  int run(run_context&) override { return 1; }
  bool available() const override { return false; }

 private:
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
  } s_;
};

}  // namespace

std::unique_ptr<method> make_sample() {
  return std::make_unique<sample_method>();
}

}  // namespace methods
}  // namespace velacli
