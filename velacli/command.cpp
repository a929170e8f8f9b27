#include "velacli/command.hpp"

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/stream_logger.hpp"
#include "vela/callbacks/stream_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/lib/vela_math/rev.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"
#include "vela/services/diagnose/diagnose.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/optimize/bfgs.hpp"
#include "vela/services/optimize/laplace_sample.hpp"
#include "vela/services/optimize/lbfgs.hpp"
#include "vela/services/optimize/newton.hpp"
#include "vela/services/sample/standalone_gqs.hpp"
#include "vela/lib/vela_math/version.hpp"
#include "vela/version.hpp"
#include "velacli/arguments/arg_data.hpp"
#include "velacli/arguments/arg_id.hpp"
#include "velacli/arguments/arg_init.hpp"
#include "velacli/arguments/arg_num_threads.hpp"
#include "velacli/arguments/arg_output.hpp"
#include "velacli/arguments/arg_random.hpp"
#include "velacli/arguments/arg_seed.hpp"
#include "velacli/arguments/argument.hpp"
#include "velacli/arguments/argument_parser.hpp"
#include "velacli/arguments/get_arg_val.hpp"
#include "velacli/arguments/list_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/services_log_prob_grad.hpp"
#include "velacli/write_headers.hpp"

#include <Eigen/Dense>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velacli {

namespace internal {
// The model lives until the process ends and is never deleted; this pointer,
// visible outside the unit so that the store to it stays, keeps it
// reachable for leak checkers.
vela::model::model_base* run_model = nullptr;
}  // namespace internal

namespace {

using csv_writer = vela::callbacks::unique_stream_writer<std::ofstream>;
using json_file_writer = vela::callbacks::json_writer<std::ofstream>;
using context_ptr = std::shared_ptr<vela::io::var_context>;

// The status of a method whose service is not part of this build.
constexpr int not_available_status = vela::services::CONFIG;

template <typename T, typename Root, typename... Names>
T value_of(Root& root, Names... names) {
  return get_arg_val<singleton_argument<T>>(root, names...);
}

list_argument* as_list(argument* node) {
  auto* list = dynamic_cast<list_argument*>(node);
  if (list == nullptr)
    throw std::invalid_argument("encountered nullptr");
  return list;
}

argument* child(argument* node, const char* name) {
  argument* found = internal::get_arg_pointer(node, name);
  if (found == nullptr)
    throw std::invalid_argument("encountered nullptr");
  return found;
}

// The top-level arguments belong to the driver; they are freed on every
// way out of `command`, a thrown configuration error included.
struct argument_list {
  std::vector<argument*> args;
  argument_list() = default;
  argument_list(const argument_list&) = delete;
  argument_list& operator=(const argument_list&) = delete;
  ~argument_list() {
    for (argument* arg : args)
      delete arg;
  }
};

// Everything a method's service call needs once the outputs exist.
struct run_context {
  vela::model::model_base& model;
  unsigned int chains;
  unsigned int seed;
  unsigned int id;
  double init_radius;
  std::vector<context_ptr>& inits;
  vela::callbacks::interrupt& interrupt;
  vela::callbacks::stream_logger& logger;
  vela::callbacks::writer& null_writer;
  std::vector<vela::callbacks::writer>& init_writers;
  std::vector<csv_writer>& sample_writers;
  std::vector<csv_writer>& diagnostic_writers;
  std::vector<json_file_writer>& diagnostic_json_writers;
  std::vector<json_file_writer>& metric_writers;
  std::vector<std::ofstream*>& sample_streams;
  int refresh;
  int sig_figs;
};

// What the chosen method has read and checked before any output exists.
struct method_plan {
  // False while the method's service is not part of this build.
  bool available = true;
  // The input files read for the method, with the argument that named them.
  std::vector<std::pair<std::string, std::string>> inputs;
  // Extra output files the method itself creates (the pooled Pathfinder
  // draws), so that they take part in the conflict check.
  std::vector<std::string> extra_outputs;
  std::function<int(run_context&)> run;
};

struct lbfgs_settings {
  int history_size = 0;
  double init_alpha = 0;
  double tol_obj = 0;
  double tol_rel_obj = 0;
  double tol_grad = 0;
  double tol_rel_grad = 0;
  double tol_param = 0;
};

template <typename Root>
lbfgs_settings read_lbfgs(Root& root, bool with_history) {
  lbfgs_settings s;
  s.init_alpha = value_of<double>(root, "init_alpha");
  s.tol_obj = value_of<double>(root, "tol_obj");
  s.tol_rel_obj = value_of<double>(root, "tol_rel_obj");
  s.tol_grad = value_of<double>(root, "tol_grad");
  s.tol_rel_grad = value_of<double>(root, "tol_rel_grad");
  s.tol_param = value_of<double>(root, "tol_param");
  if (with_history)
    s.history_size = value_of<int>(root, "history_size");
  return s;
}

method_plan prepare_pathfinder(argument* group, unsigned int chains,
                               bool save_single_paths,
                               const std::string& output_file, unsigned int id,
                               vela::model::model_base& model,
                               vela::callbacks::logger& logger) {
  struct settings {
    lbfgs_settings lbfgs;
    int max_lbfgs_iters, num_elbo_draws, num_draws, num_psis_draws;
    bool psis_resample, calculate_lp, save_single_paths;
  } s;
  s.lbfgs = read_lbfgs(*group, true);
  s.max_lbfgs_iters = value_of<int>(*group, "max_lbfgs_iters");
  s.num_elbo_draws = value_of<int>(*group, "num_elbo_draws");
  s.num_draws = value_of<int>(*group, "num_draws");
  s.num_psis_draws = value_of<int>(*group, "num_psis_draws");
  s.psis_resample = value_of<bool>(*group, "psis_resample");
  s.calculate_lp = value_of<bool>(*group, "calculate_lp");
  s.save_single_paths = save_single_paths;
  if (chains * static_cast<unsigned int>(s.num_draws)
      < static_cast<unsigned int>(s.num_psis_draws))
    logger.warn(
        "Warning: Number of PSIS draws is larger than the total number of "
        "draws returned by the single Pathfinders. This is likely "
        "unintentional and leads to re-sampling from the same draws.");
  if (model.num_unconstrained_params() == 0)
    throw std::invalid_argument(
        "Model has 0 parameters, cannot run Pathfinder.");
  method_plan plan;
  if (chains > 1)
    plan.extra_outputs = file::make_filenames(output_file, "", ".csv", 1, id);
  // Not in this build yet. One path: pathfinder_lbfgs_single<false>(model,
  // inits[0], seed, id, radius, s.lbfgs..., s.max_lbfgs_iters,
  // s.num_elbo_draws, s.num_draws, s.save_single_paths, refresh, interrupt,
  // logger, null writer, sample writer 0, JSON diagnostic writer 0,
  // s.calculate_lp). Several: create the pooled file named above, head it
  // with write_config and call pathfinder_lbfgs_multi.
  plan.available = false;
  return plan;
}

method_plan prepare_generate_quantities(argument* group, unsigned int chains,
                                        unsigned int id,
                                        vela::model::model_base& model) {
  std::string fitted_params = value_of<std::string>(*group, "fitted_params");
  if (fitted_params.empty())
    throw std::invalid_argument(
        "Missing fitted_params argument, cannot run generate_quantities "
        "without fitted sample.");
  if (file::get_basename_suffix(fitted_params).second != ".csv")
    throw std::invalid_argument("Fitted params file must be a CSV file.");
  std::vector<std::string> fnames
      = file::make_filenames(fitted_params, "", ".csv", chains, id);
  std::vector<std::string> param_names = get_constrained_param_names(model);

  method_plan plan;
  auto draws = std::make_shared<std::vector<Eigen::MatrixXd>>();
  for (const std::string& fname : fnames) {
    vela::io::vela_csv fitted;
    std::size_t col_offset = 0, num_rows = 0, num_cols = 0;
    parse_vela_csv(fname, model, param_names, fitted, col_offset, num_rows,
                   num_cols);
    // A file without draws leaves the reader's matrix with no columns at
    // all, so no block of it may be taken; the service reports it as empty.
    if (num_rows == 0)
      draws->emplace_back(0, static_cast<Eigen::Index>(num_cols));
    else
      draws->push_back(fitted.samples.block(
          0, static_cast<Eigen::Index>(col_offset),
          static_cast<Eigen::Index>(num_rows),
          static_cast<Eigen::Index>(num_cols)));
    plan.inputs.emplace_back("fitted_params", fname);
  }
  plan.run = [draws](run_context& c) {
    return vela::services::standalone_generate(
        c.model, static_cast<int>(c.chains), *draws, c.seed, c.interrupt,
        c.logger, c.sample_writers);
  };
  return plan;
}

method_plan prepare_laplace(argument* group, vela::model::model_base& model) {
  std::string mode_file = value_of<std::string>(*group, "mode");
  if (mode_file.empty()) {
    std::stringstream msg;
    msg << "Missing mode argument, cannot get laplace sample without "
           "parameter estimates theta-hat";
    throw std::invalid_argument(msg.str());
  }
  struct settings {
    Eigen::VectorXd mode;
    bool jacobian, calculate_lp;
    int draws;
  } s;
  s.mode = get_laplace_mode(mode_file, model);
  s.jacobian = value_of<bool>(*group, "jacobian");
  s.calculate_lp = value_of<bool>(*group, "calculate_lp");
  s.draws = value_of<int>(*group, "draws");
  method_plan plan;
  plan.inputs.emplace_back("mode", mode_file);
  plan.run = [s](run_context& c) {
    try {
      if (s.jacobian)
        vela::services::internal::laplace_sample<true>(
            c.model, s.mode, s.draws, s.calculate_lp, c.seed, c.refresh,
            c.interrupt, c.logger, c.sample_writers[0],
            c.diagnostic_json_writers[0]);
      else
        vela::services::internal::laplace_sample<false>(
            c.model, s.mode, s.draws, s.calculate_lp, c.seed, c.refresh,
            c.interrupt, c.logger, c.sample_writers[0],
            c.diagnostic_json_writers[0]);
    } catch (const std::exception& e) {
      c.logger.error(e.what());
      return static_cast<int>(vela::services::return_code::CONFIG);
    }
    return static_cast<int>(vela::services::return_code::OK);
  };
  return plan;
}

method_plan prepare_log_prob(argument* group, vela::model::model_base& model) {
  std::string uparams_file
      = value_of<std::string>(*group, "unconstrained_params");
  std::string cparams_file = value_of<std::string>(*group, "constrained_params");
  bool jacobian = value_of<bool>(*group, "jacobian");

  method_plan plan;
  auto points = std::make_shared<std::vector<std::vector<double>>>();
  if (!uparams_file.empty()) {
    if (!cparams_file.empty())
      throw std::invalid_argument(
          "Cannot specify both input files of both "
          "constrained and unconstrained parameter values.");
    *points = get_uparams_r(uparams_file, model);
    plan.inputs.emplace_back("unconstrained_params", uparams_file);
  } else {
    if (cparams_file.empty())
      throw std::invalid_argument(
          "No input parameter files provided, "
          "cannot calculate log probability density.");
    std::vector<std::string> param_names = get_constrained_param_names(model);
    if (file::get_suffix(cparams_file) == ".csv") {
      vela::io::vela_csv fitted;
      std::size_t col_offset = 0, num_rows = 0, num_cols = 0;
      parse_vela_csv(cparams_file, model, param_names, fitted, col_offset,
                     num_rows, num_cols);
      *points = unconstrain_params_csv(model, fitted, col_offset, num_rows,
                                       num_cols);
    } else {
      points->push_back(unconstrain_params_var_context(cparams_file, model));
    }
    plan.inputs.emplace_back("constrained_params", cparams_file);
  }
  plan.run = [points, jacobian](run_context& c) {
    std::stringstream msg;
    try {
      services_log_prob_grad(c.model, jacobian, *points, c.sig_figs,
                             *c.sample_streams[0]);
      // The lines are not flushed one by one; a write that fails when the
      // buffer goes out must fail the method, not pass unnoticed.
      c.sample_streams[0]->flush();
    } catch (const std::exception& e) {
      msg << "Error during log_prob calculation:" << std::endl;
      msg << e.what() << std::endl;
      c.logger.error(msg);
      return 1;
    }
    return 0;
  };
  return plan;
}

method_plan prepare_diagnose(argument* group) {
  list_argument* test = as_list(child(group, "test"));
  method_plan plan;
  if (test->value() != "gradient") {
    plan.run = [](run_context&) { return 1; };
    return plan;
  }
  double epsilon = value_of<double>(*test, "gradient", "epsilon");
  double error = value_of<double>(*test, "gradient", "error");
  plan.run = [epsilon, error](run_context& c) {
    return vela::services::diagnose::diagnose(
        c.model, *c.inits[0], c.seed, c.id, c.init_radius, epsilon, error,
        c.interrupt, c.logger, c.init_writers[0], c.sample_writers[0]);
  };
  return plan;
}

method_plan prepare_optimize(argument_parser& parser) {
  struct settings {
    int iter;
    bool save_iterations, jacobian;
    std::string algorithm;
    lbfgs_settings lbfgs;
  } s;
  s.iter = value_of<int>(parser, "method", "optimize", "iter");
  s.save_iterations
      = value_of<bool>(parser, "method", "optimize", "save_iterations");
  s.jacobian = value_of<bool>(parser, "method", "optimize", "jacobian");
  list_argument* algorithm
      = as_list(get_arg(parser, "method", "optimize", "algorithm"));
  s.algorithm = algorithm->value();
  method_plan plan;
  if (s.algorithm == "bfgs") {
    s.lbfgs = read_lbfgs(*algorithm->arg("bfgs"), false);
  } else if (s.algorithm == "lbfgs") {
    s.lbfgs = read_lbfgs(*algorithm->arg("lbfgs"), true);
  } else if (s.algorithm != "newton") {
    plan.run = [](run_context&) { return 1; };
    return plan;
  }
  plan.run = [s](run_context& c) {
    using vela::model::model_base;
    namespace optimize = vela::services::optimize;
    const lbfgs_settings& o = s.lbfgs;
    if (s.algorithm == "newton")
      return s.jacobian
                 ? optimize::newton<model_base, true>(
                       c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                       s.iter, s.save_iterations, c.interrupt, c.logger,
                       c.init_writers[0], c.sample_writers[0])
                 : optimize::newton<model_base, false>(
                       c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                       s.iter, s.save_iterations, c.interrupt, c.logger,
                       c.init_writers[0], c.sample_writers[0]);
    if (s.algorithm == "bfgs")
      return s.jacobian
                 ? optimize::bfgs<model_base, true>(
                       c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                       o.init_alpha, o.tol_obj, o.tol_rel_obj, o.tol_grad,
                       o.tol_rel_grad, o.tol_param, s.iter, s.save_iterations,
                       c.refresh, c.interrupt, c.logger, c.init_writers[0],
                       c.sample_writers[0])
                 : optimize::bfgs<model_base, false>(
                       c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                       o.init_alpha, o.tol_obj, o.tol_rel_obj, o.tol_grad,
                       o.tol_rel_grad, o.tol_param, s.iter, s.save_iterations,
                       c.refresh, c.interrupt, c.logger, c.init_writers[0],
                       c.sample_writers[0]);
    return s.jacobian
               ? optimize::lbfgs<model_base, true>(
                     c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                     o.history_size, o.init_alpha, o.tol_obj, o.tol_rel_obj,
                     o.tol_grad, o.tol_rel_grad, o.tol_param, s.iter,
                     s.save_iterations, c.refresh, c.interrupt, c.logger,
                     c.init_writers[0], c.sample_writers[0])
               : optimize::lbfgs<model_base, false>(
                     c.model, *c.inits[0], c.seed, c.id, c.init_radius,
                     o.history_size, o.init_alpha, o.tol_obj, o.tol_rel_obj,
                     o.tol_grad, o.tol_rel_grad, o.tol_param, s.iter,
                     s.save_iterations, c.refresh, c.interrupt, c.logger,
                     c.init_writers[0], c.sample_writers[0]);
  };
  return plan;
}

method_plan prepare_sample(argument_parser& parser, unsigned int chains,
                           unsigned int id) {
  struct settings {
    int num_warmup, num_samples, thin;
    bool save_warmup, adapt_engaged;
    std::string algorithm, metric, metric_file, engine;
    std::vector<context_ptr> metric_contexts;
    double stepsize = 0, stepsize_jitter = 0, int_time = 0;
    int max_depth = 0;
    double delta = 0, gamma = 0, kappa = 0, t0 = 0;
    unsigned int init_buffer = 0, term_buffer = 0, window = 0;
  } s;
  s.num_warmup = value_of<int>(parser, "method", "sample", "num_warmup");
  s.num_samples = value_of<int>(parser, "method", "sample", "num_samples");
  s.thin = value_of<int>(parser, "method", "sample", "thin");
  s.save_warmup = value_of<bool>(parser, "method", "sample", "save_warmup");
  s.algorithm
      = as_list(get_arg(parser, "method", "sample", "algorithm"))->value();
  s.adapt_engaged
      = value_of<bool>(parser, "method", "sample", "adapt", "engaged");

  method_plan plan;
  if (s.algorithm == "fixed_param") {
    // Not in this build yet: vela::services::sample::fixed_param(model,
    // chains, inits, seed, id, radius, s.num_samples, s.thin, refresh,
    // interrupt, logger, init writers, sample writers, diagnostic writers).
    plan.available = false;
    return plan;
  }
  if (s.num_warmup == 0 && s.adapt_engaged) {
    std::stringstream msg;
    msg << "The number of warmup samples (num_warmup) must be greater than "
        << "zero if adaptation is enabled." << std::endl;
    throw std::invalid_argument(msg.str());
  }
  if (s.algorithm != "hmc") {
    plan.run = [](run_context&) { return 1; };
    return plan;
  }
  s.metric = as_list(get_arg(parser, "method", "sample", "algorithm", "hmc",
                             "metric"))
                 ->value();
  s.metric_file = value_of<std::string>(parser, "method", "sample",
                                        "algorithm", "hmc", "metric_file");
  if (!s.metric_file.empty()) {
    std::vector<std::string> read;
    s.metric_contexts = get_vec_var_context(s.metric_file, chains, id, &read);
    for (const std::string& name : read)
      plan.inputs.emplace_back("metric_file", name);
  }
  s.stepsize = value_of<double>(parser, "method", "sample", "algorithm", "hmc",
                                "stepsize");
  s.stepsize_jitter = value_of<double>(parser, "method", "sample", "algorithm",
                                       "hmc", "stepsize_jitter");
  s.engine = as_list(get_arg(parser, "method", "sample", "algorithm", "hmc",
                             "engine"))
                 ->value();
  if (s.engine == "nuts") {
    s.max_depth = value_of<int>(parser, "method", "sample", "algorithm", "hmc",
                                "engine", "nuts", "max_depth");
  } else if (s.engine == "static") {
    s.int_time = value_of<double>(parser, "method", "sample", "algorithm",
                                  "hmc", "engine", "static", "int_time");
  } else {
    plan.run = [](run_context&) { return 1; };
    return plan;
  }
  if (s.adapt_engaged) {
    s.delta = value_of<double>(parser, "method", "sample", "adapt", "delta");
    s.gamma = value_of<double>(parser, "method", "sample", "adapt", "gamma");
    s.kappa = value_of<double>(parser, "method", "sample", "adapt", "kappa");
    s.t0 = value_of<double>(parser, "method", "sample", "adapt", "t0");
    s.init_buffer = value_of<unsigned int>(parser, "method", "sample", "adapt",
                                           "init_buffer");
    s.term_buffer = value_of<unsigned int>(parser, "method", "sample", "adapt",
                                           "term_buffer");
    s.window
        = value_of<unsigned int>(parser, "method", "sample", "adapt", "window");
  }
  if (s.metric != "dense_e" && s.metric != "diag_e" && s.metric != "unit_e") {
    plan.run = [](run_context&) { return 1; };
    return plan;
  }
  // Not in this build yet: the hmc_nuts_* (several-chain forms) or
  // hmc_static_* (single chain) service chosen by s.engine, s.adapt_engaged,
  // s.metric and whether s.metric_contexts were read, with the settings
  // above, interrupt, logger, init, sample and diagnostic writers and, for
  // the adaptive NUTS forms, the metric writers.
  plan.available = false;
  return plan;
}

method_plan prepare_variational(argument_parser& parser) {
  struct settings {
    std::string algorithm;
    int grad_samples, elbo_samples, iter, adapt_iter, eval_elbo,
        output_samples;
    double tol_rel_obj, eta;
    bool adapt_engaged;
  } s;
  s.algorithm
      = as_list(get_arg(parser, "method", "variational", "algorithm"))->value();
  s.grad_samples
      = value_of<int>(parser, "method", "variational", "grad_samples");
  s.elbo_samples
      = value_of<int>(parser, "method", "variational", "elbo_samples");
  s.iter = value_of<int>(parser, "method", "variational", "iter");
  s.tol_rel_obj
      = value_of<double>(parser, "method", "variational", "tol_rel_obj");
  s.eta = value_of<double>(parser, "method", "variational", "eta");
  s.adapt_engaged
      = value_of<bool>(parser, "method", "variational", "adapt", "engaged");
  s.adapt_iter
      = value_of<int>(parser, "method", "variational", "adapt", "iter");
  s.eval_elbo = value_of<int>(parser, "method", "variational", "eval_elbo");
  s.output_samples
      = value_of<int>(parser, "method", "variational", "output_samples");
  method_plan plan;
  if (s.algorithm != "fullrank" && s.algorithm != "meanfield") {
    plan.run = [](run_context&) { return 1; };
    return plan;
  }
  // Not in this build yet: vela::services::experimental::advi::fullrank or
  // meanfield with model, inits[0], seed, id, radius, the settings above,
  // logger, init writer 0, sample writer 0, diagnostic writer 0.
  plan.available = false;
  return plan;
}

// The names of every output file of the run, decided before any is made.
struct output_names {
  std::vector<std::string> sample;
  std::vector<std::string> diagnostic_csv;
  std::vector<std::string> diagnostic_json;
  std::vector<std::string> metric;
  std::string config;
  std::size_t num_sample = 0;
  std::size_t num_diagnostic_csv = 0;
  std::size_t num_diagnostic_json = 0;
  std::size_t num_metric = 0;

  std::vector<std::string> all(const std::vector<std::string>& extra) const {
    std::vector<std::string> names = sample;
    names.insert(names.end(), diagnostic_csv.begin(), diagnostic_csv.end());
    names.insert(names.end(), diagnostic_json.begin(), diagnostic_json.end());
    names.insert(names.end(), metric.begin(), metric.end());
    if (!config.empty())
      names.push_back(config);
    names.insert(names.end(), extra.begin(), extra.end());
    return names;
  }
};

// Creates one file writer per name; a file that cannot be created is a
// failed run, not output silently lost.
template <typename Writer, typename... Args>
void create_writers(std::vector<Writer>& writers,
                    const std::vector<std::string>& names, std::size_t count,
                    int sig_figs, std::vector<std::ofstream*>* streams,
                    const Args&... args) {
  writers.reserve(count);
  for (const std::string& name : names) {
    std::unique_ptr<std::ofstream> stream = file::safe_create(name, sig_figs);
    if (!stream->is_open())
      throw std::invalid_argument("Can't create output file, \"" + name
                                  + "\"\n");
    if (streams != nullptr)
      streams->push_back(stream.get());
    writers.emplace_back(std::move(stream), args...);
  }
  while (writers.size() < count)
    writers.emplace_back();
}

// Every output of the run must be creatable before any is truncated: a run
// that fails on its diagnostic file must not have emptied the draws file of
// an earlier run. Each name is opened for appending, which creates a missing
// file and leaves an existing one as it is; on a failure the files that
// this check itself made are removed again.
void check_outputs_creatable(const std::vector<std::string>& names) {
  std::vector<std::string> made;
  for (const std::string& name : names) {
    if (name.empty())
      continue;
    std::error_code ec;
    const bool existed = std::filesystem::exists(name, ec);
    std::ofstream probe(name, std::ios::app);
    if (!probe.is_open()) {
      for (const std::string& m : made)
        std::filesystem::remove(m, ec);
      throw std::invalid_argument("Can't create output file, \"" + name
                                  + "\"\n");
    }
    if (!existed)
      made.push_back(name);
  }
}

void write_config_file(const std::string& name, int sig_figs,
                       std::vector<argument*>& args,
                       vela::model::model_base& model) {
  std::unique_ptr<std::ofstream> file_stream = file::safe_create(name, sig_figs);
  if (!file_stream->is_open())
    throw std::invalid_argument("Can't create output file, \"" + name
                                + "\"\n");
  std::unique_ptr<std::ostream> stream(std::move(file_stream));
  vela::callbacks::json_writer<std::ostream> config(std::move(stream));
  config.begin_record();
  write_vela(config);
  config.write("model_name", model.model_name());
  config.write("start_datetime", current_datetime());
  for (argument* arg : args)
    arg->print(config);
  config.write("mpi_enabled", false);
  write_compile_info(config, model);
  config.end_record();
}

}  // namespace

int command(int argc, const char* argv[]) {
  vela::callbacks::stream_logger logger(std::cout, std::cout, std::cout,
                                        std::cerr, std::cerr);
  vela::callbacks::stream_writer info(std::cout);
  vela::callbacks::stream_writer err(std::cerr);

  argument_list top;
  top.args.push_back(new arg_id());
  top.args.push_back(new arg_data());
  top.args.push_back(new arg_init());
  top.args.push_back(new arg_random());
  top.args.push_back(new arg_output());
  top.args.push_back(new arg_num_threads());
  argument_parser parser(top.args);

  int parse_status = parser.parse_args(argc, argv, info, err);
  if (parse_status != vela::services::OK) {
    if (argc > 1)
      std::cerr << "Failed to parse command arguments, cannot run model."
                << std::endl;
    return 1;
  }
  if (parser.help_shown())
    return 0;

  // One thread: the services' parallel loops run their tasks in turn on
  // this thread, which the single autodiff tape requires.
  vela::math::init_threadpool_tbb();

  unsigned int id = static_cast<unsigned int>(value_of<int>(parser, "id"));
  unsigned int num_chains = get_num_chains(parser);
  check_file_config(parser);

  parser.print(info, "");
  info();

  auto* seed_arg = dynamic_cast<arg_seed*>(child(parser.arg("random"), "seed"));
  if (seed_arg == nullptr)
    throw std::invalid_argument("encountered nullptr");
  unsigned int seed = seed_arg->random_value();

  std::string data_file
      = value_of<std::string>(parser, "data", "file");
  context_ptr data_context = get_var_context(data_file);
  vela::model::model_base& model = new_model(*data_context, seed, &std::cout);
  internal::run_model = &model;

  argument* output_group = parser.arg("output");
  int sig_figs = value_of<int>(*output_group, "sig_figs");
  int refresh = value_of<int>(*output_group, "refresh");
  std::string output_file = value_of<std::string>(parser, "output", "file");
  std::string diagnostic_file
      = value_of<std::string>(parser, "output", "diagnostic_file");
  std::string profile_file = value_of<std::string>(*output_group, "profile_file");
  bool save_config = value_of<bool>(*output_group, "save_velacli_config");

  list_argument* method_list = as_list(parser.arg("method"));
  std::string method = method_list->value();
  argument* method_group = method_list->arg(method);

  bool save_metric = false;
  if (method == "sample") {
    argument* node = get_arg(parser, "method", "sample", "adapt", "save_metric");
    auto* leaf = dynamic_cast<singleton_argument<bool>*>(node);
    if (leaf == nullptr)
      throw std::invalid_argument("encountered nullptr");
    save_metric = leaf->value();
    bool engaged = value_of<bool>(parser, "method", "sample", "adapt", "engaged");
    if (save_metric && !engaged) {
      std::stringstream msg;
      msg << "Saving the adapted metric (save_metric=1) can only be enabled "
             "when adaptation is engaged (adapt engaged=1)"
          << std::endl;
      throw std::invalid_argument(msg.str());
    }
  }
  bool save_single_paths = false;
  if (method == "pathfinder")
    save_single_paths = value_of<bool>(*method_group, "save_single_paths");

  double init_radius = 2.0;
  std::string init_file;
  parse_init(value_of<std::string>(parser, "init"), init_radius, init_file);
  std::vector<std::string> init_files_read;
  std::vector<context_ptr> init_contexts
      = get_vec_var_context(init_file, num_chains, id, &init_files_read);

  method_plan plan;
  if (method == "pathfinder")
    plan = prepare_pathfinder(method_group, num_chains, save_single_paths,
                              output_file, id, model, logger);
  else if (method == "generate_quantities")
    plan = prepare_generate_quantities(method_group, num_chains, id, model);
  else if (method == "laplace")
    plan = prepare_laplace(method_group, model);
  else if (method == "log_prob")
    plan = prepare_log_prob(method_group, model);
  else if (method == "diagnose")
    plan = prepare_diagnose(method_group);
  else if (method == "optimize")
    plan = prepare_optimize(parser);
  else if (method == "sample")
    plan = prepare_sample(parser, num_chains, id);
  else if (method == "variational")
    plan = prepare_variational(parser);
  else
    return 1;

  // Name every output, in the layout of the method.
  output_names out;
  out.num_sample = out.num_diagnostic_csv = out.num_diagnostic_json
      = out.num_metric = num_chains;
  if (method == "pathfinder") {
    if (save_single_paths && diagnostic_file.empty())
      diagnostic_file = output_file;
    if (num_chains == 1) {
      out.sample = file::make_filenames(output_file, "", ".csv", 1, id);
      if (!diagnostic_file.empty()) {
        out.diagnostic_json
            = file::make_filenames(diagnostic_file, "", ".json", 1, id);
        save_single_paths = true;
      }
    } else if (save_single_paths || !diagnostic_file.empty()) {
      out.sample
          = file::make_filenames(output_file, "_path", ".csv", num_chains, id);
      out.diagnostic_json = file::make_filenames(diagnostic_file, "_path",
                                                 ".json", num_chains, id);
    }
  } else {
    out.sample = file::make_filenames(output_file, "", ".csv", num_chains, id);
    if (!diagnostic_file.empty()) {
      if (method == "laplace")
        out.diagnostic_json = file::make_filenames(diagnostic_file, "",
                                                   ".json", num_chains, id);
      else
        out.diagnostic_csv = file::make_filenames(diagnostic_file, "", ".csv",
                                                  num_chains, id);
    }
  }
  if (save_metric)
    out.metric = file::make_filenames(output_file, "_metric", ".json",
                                      num_chains, id);
  if (save_config)
    out.config = file::get_basename_suffix(output_file).first + "_config.json";

  // No input may be overwritten by an output of this run.
  std::vector<std::string> all_outputs = out.all(plan.extra_outputs);
  // Nor may two outputs be one file: two streams writing over each other
  // would leave neither output readable. The draws files come first and
  // differ among themselves by their chain numbers.
  for (std::size_t i = out.sample.size(); i < all_outputs.size(); ++i) {
    const bool diagnostic
        = i < out.sample.size() + out.diagnostic_csv.size()
                  + out.diagnostic_json.size();
    check_input_not_output(
        diagnostic ? "diagnostic_file" : "output", all_outputs[i],
        std::vector<std::string>(all_outputs.begin(),
                                 all_outputs.begin()
                                     + static_cast<std::ptrdiff_t>(i)));
  }
  check_input_not_output("data", data_file, all_outputs);
  for (const std::string& name : init_files_read)
    check_input_not_output("init", name, all_outputs);
  for (const auto& input : plan.inputs)
    check_input_not_output(input.first, input.second, all_outputs);

  if (!plan.available) {
    logger.error("Method '" + method + "' is not available in this build.");
    return not_available_status;
  }

  check_outputs_creatable(all_outputs);

  // From here on files are created.
  vela::callbacks::interrupt interrupt;
  vela::callbacks::writer null_writer;
  std::vector<vela::callbacks::writer> init_writers(num_chains);
  std::vector<std::ofstream*> sample_streams;
  std::vector<std::ofstream*> other_streams;
  std::vector<csv_writer> sample_writers;
  std::vector<csv_writer> diagnostic_writers;
  std::vector<json_file_writer> diagnostic_json_writers;
  std::vector<json_file_writer> metric_writers;
  create_writers(sample_writers, out.sample, out.num_sample, sig_figs,
                 &sample_streams, std::string("# "));
  create_writers(diagnostic_writers, out.diagnostic_csv, out.num_diagnostic_csv,
                 sig_figs, &other_streams, std::string("# "));
  create_writers(diagnostic_json_writers, out.diagnostic_json,
                 out.num_diagnostic_json, sig_figs, &other_streams);
  create_writers(metric_writers, out.metric, out.num_metric, sig_figs,
                 &other_streams);

  if (save_config)
    write_config_file(out.config, sig_figs, top.args, model);

  for (unsigned int i = 0; i < num_chains; ++i) {
    if (i < sample_writers.size())
      write_config(sample_writers[i], parser, model);
    if (i < diagnostic_writers.size()) {
      write_vela(diagnostic_writers[i]);
      write_model(diagnostic_writers[i], model.model_name());
      for (argument* arg : top.args)
        arg->print(diagnostic_writers[i], 0, "");
    }
  }

  run_context context{model,
                      num_chains,
                      seed,
                      id,
                      init_radius,
                      init_contexts,
                      interrupt,
                      logger,
                      null_writer,
                      init_writers,
                      sample_writers,
                      diagnostic_writers,
                      diagnostic_json_writers,
                      metric_writers,
                      sample_streams,
                      refresh,
                      sig_figs};
  int status = plan.run(context);

  // The files must hold what the method wrote: a write that failed makes
  // the run a failure, whatever the method returned.
  sample_streams.insert(sample_streams.end(), other_streams.begin(),
                        other_streams.end());
  for (std::ofstream* stream : sample_streams) {
    bool ok = true;
    try {
      stream->flush();
      ok = !stream->fail();
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {
      logger.error("Error writing an output file; its contents are "
                   "incomplete.");
      if (status == 0)
        status = vela::services::SOFTWARE;
    }
  }

  auto& profiles = get_vela_profile_data();
  if (!profiles.empty()) {
    std::ofstream profile_stream(profile_file);
    if (sig_figs >= 0)
      profile_stream.precision(sig_figs);
    write_profiling(profile_stream, profiles);
  }
  return status;
}

}  // namespace velacli
