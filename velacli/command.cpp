#include "velacli/command.hpp"

// This unit is the driver's for static initialisation: rev.hpp gives it its
// tape observer, the two version headers their copies of the version
// strings, all set up before main.
#include "vela/lib/vela_math/rev.hpp"
#include "vela/lib/vela_math/version.hpp"
#include "vela/version.hpp"

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/stream_logger.hpp"
#include "vela/callbacks/stream_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"
#include "vela/services/error_codes.hpp"
#include "velacli/arguments/arg_method.hpp"
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/argument.hpp"
#include "velacli/arguments/argument_parser.hpp"
#include "velacli/arguments/singleton_argument.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/error_recording_logger.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"
#include "velacli/output_file_stream.hpp"
#include "velacli/output_files.hpp"
#include "velacli/stop_signals.hpp"
#include "velacli/write_headers.hpp"

#include <cstddef>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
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

using methods::context_ptr;
using methods::csv_writer;
using methods::json_file_writer;

// Every output name of the run in one list: the draws files first, then the
// diagnostic CSV and JSON files, the metric files, the configuration file and
// the method's extra outputs.
std::vector<std::string> all_names(const methods::output_layout& out,
                                   const std::string& config) {
  std::vector<std::string> names = out.sample;
  names.insert(names.end(), out.diagnostic_csv.begin(),
               out.diagnostic_csv.end());
  names.insert(names.end(), out.diagnostic_json.begin(),
               out.diagnostic_json.end());
  names.insert(names.end(), out.metric.begin(), out.metric.end());
  if (!config.empty())
    names.push_back(config);
  names.insert(names.end(), out.extra.begin(), out.extra.end());
  return names;
}

// Makes one file writer per name on its stream from the opened outputs, then
// writers without a stream up to `count`.
template <typename Writer, typename... Args>
void create_writers(std::vector<Writer>& writers,
                    const std::vector<std::string>& names, std::size_t count,
                    int sig_figs, output_files& outputs,
                    std::vector<std::ofstream*>* streams,
                    const Args&... args) {
  writers.reserve(count);
  for (const std::string& name : names) {
    std::unique_ptr<std::ofstream> stream = outputs.take(name, sig_figs);
    if (streams != nullptr)
      streams->push_back(stream.get());
    writers.emplace_back(std::move(stream), args...);
  }
  while (writers.size() < count)
    writers.emplace_back();
}

// Every argument that names a file, with the name the messages give it.
// The leaves of a choice that was not taken are not read.
void check_file_name_arguments(const top_level_arguments& top,
                               const arg_method& method) {
  const arg_hmc& hmc = method.sample.algorithm.hmc;
  const bool hmc_taken = method.selects(method.sample)
                         && method.sample.algorithm.selects(hmc);
  struct file_argument {
    const char* label;
    const string_argument& leaf;
    bool taken;
  };
  const file_argument arguments[] = {
      {"output file", top.output.file, true},
      {"output diagnostic_file", top.output.diagnostic_file, true},
      {"output profile_file", top.output.profile_file, true},
      {"data file", top.data.file, true},
      {"init", top.init, true},
      {"metric_file", hmc.metric_file, hmc_taken},
      {"fitted_params", method.generate_quantities.fitted_params,
       method.selects(method.generate_quantities)},
      {"mode", method.laplace.mode, method.selects(method.laplace)},
      {"constrained_params", method.log_prob.constrained_params,
       method.selects(method.log_prob)},
      {"unconstrained_params", method.log_prob.unconstrained_params,
       method.selects(method.log_prob)},
  };
  for (const file_argument& a : arguments)
    if (a.taken)
      file::check_name_characters(a.label, a.leaf.value());
}

// The stream is checked with the other outputs at the end of the run: the
// lines are held until the method writes its first line.
void write_config_file(std::ofstream& file_stream,
                       std::vector<argument*>& args,
                       vela::model::model_base& model) {
  // The stream stays with the caller, open and holding the file's lock
  // for the rest of the run.
  struct kept_open {
    void operator()(std::ostream*) const {}
  };
  vela::callbacks::json_writer<std::ostream, kept_open> config{
      std::unique_ptr<std::ostream, kept_open>(&file_stream)};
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

// How far the run has come, for the one report of running out of memory:
// the method once the arguments are parsed, the model's dimension once the
// model is built.
struct run_stage {
  std::string method;
  std::size_t dimension = 0;
  bool model_built = false;
};

std::string out_of_memory_message(const run_stage& stage) {
  if (stage.method.empty())
    return "Out of memory: the run could not allocate what it needs.";
  if (!stage.model_built)
    return "Out of memory: the " + stage.method
           + " method could not allocate what it needs to read its data and "
             "build the model.";
  return "Out of memory: the " + stage.method
         + " method could not allocate what it needs for D = "
         + std::to_string(stage.dimension) + ".";
}

int run_command(int argc, const char* argv[], run_stage& stage);

}  // namespace

int command(int argc, const char* argv[]) {
  run_stage stage;
  try {
    return run_command(argc, argv, stage);
  } catch (const std::bad_alloc&) {
    // Every service lets memory exhaustion pass: reported here once, where
    // the method and the dimension are known. What the run has allocated
    // is released by now, so the message itself can be built.
    std::cerr << out_of_memory_message(stage) << std::endl;
    return vela::services::SOFTWARE;
  }
}

namespace {

int run_command(int argc, const char* argv[], run_stage& stage) {
  vela::callbacks::stream_logger console(std::cout, std::cout, std::cout,
                                         std::cerr, std::cerr);
  error_recording_logger logger(console);
  vela::callbacks::stream_writer info(std::cout);
  vela::callbacks::stream_writer err(std::cerr);

  // Freed on every way out of `command`, a thrown configuration error
  // included.
  top_level_arguments top;
  argument_parser parser(top.list());

  int parse_status = parser.parse_args(argc, argv, info, err);
  if (parse_status != vela::services::OK) {
    if (argc > 1)
      std::cerr << "Failed to parse command arguments, cannot run model."
                << std::endl;
    return 1;
  }
  if (parser.help_shown())
    return 0;
  arg_method& method_list = parser.method();
  stage.method = method_list.value();

  // One thread: the services' parallel loops run their tasks in turn on
  // this thread, which the single autodiff tape requires.
  vela::math::init_threadpool_tbb();

  unsigned int id = static_cast<unsigned int>(top.id.value());
  unsigned int num_chains = get_num_chains(parser);

  // The method's settings, and the refusal of what they make invalid on
  // their own, come before the file names are checked and anything printed.
  std::unique_ptr<methods::method> method
      = methods::make_method(method_list.value());
  if (!method)
    return 1;
  method->configure(method_list.selected());

  check_file_config(top.output, method_list);
  check_file_name_arguments(top, method_list);

  parser.print(info, "");
  info();

  unsigned int seed = top.random.seed.random_value();

  std::string data_file = top.data.file.value();
  context_ptr data_context = get_var_context(data_file);
  vela::model::model_base& model = new_model(*data_context, seed, &std::cout);
  internal::run_model = &model;
  stage.dimension = model.num_unconstrained_params();
  stage.model_built = true;

  const arg_output& output = top.output;
  int sig_figs = output.sig_figs.value();
  int refresh = output.refresh.value();
  std::string output_file = output.file.value();
  std::string diagnostic_file = output.diagnostic_file.value();
  std::string profile_file = output.profile_file.value();
  bool save_config = output.save_velacli_config.value();

  // Outputs asked for that the settings cannot give are refused before any
  // file of the run but the data is read.
  method->check_outputs();

  double init_radius = 2.0;
  std::string init_file;
  parse_init(top.init.value(), init_radius, init_file);
  std::vector<std::string> init_files_read;
  std::vector<context_ptr> init_contexts
      = get_vec_var_context(init_file, num_chains, id, &init_files_read);

  method->read_inputs(
      {model, num_chains, id, logger, init_contexts, init_files_read});

  // Name every output, in the layout of the method.
  methods::output_layout out
      = method->layout({output_file, diagnostic_file, num_chains, id});
  std::string config_file;
  if (save_config)
    config_file = file::get_basename_suffix(output_file).first + "_config.json";

  // No input may be overwritten by an output of this run.
  std::vector<std::string> all_outputs = all_names(out, config_file);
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
  for (const methods::input_file& input : method->inputs())
    check_input_not_output(input.first, input.second, all_outputs);

  // Every output is opened and locked, and held: the outputs that exist
  // are emptied, and the header blocks written, only once the method
  // writes its first line of its own.
  output_files outputs(all_outputs);
  file::output_hold& hold = outputs.hold();

  // From here on the outputs are written: a stop signal ends the run
  // between two writes, and, until the method writes its first line,
  // removes the files the run made.
  remove_made_files_on_stop(outputs.made());
  hold.on_release(keep_made_files_on_stop);
  end_stop_signals_between_writes();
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
                 outputs, &sample_streams, std::string("# "));
  create_writers(diagnostic_writers, out.diagnostic_csv, out.num_diagnostic_csv,
                 sig_figs, outputs, &other_streams, std::string("# "));
  create_writers(diagnostic_json_writers, out.diagnostic_json,
                 out.num_diagnostic_json, sig_figs, outputs, &other_streams);
  create_writers(metric_writers, out.metric, out.num_metric, sig_figs, outputs,
                 &other_streams);
  std::vector<std::unique_ptr<std::ofstream>> extra_streams;
  for (const std::string& name : out.extra)
    extra_streams.push_back(outputs.take(name, sig_figs));

  std::ofstream* config_stream = nullptr;
  {
    file::output_hold::header_scope headers(hold);
    if (save_config) {
      extra_streams.push_back(outputs.take(config_file, sig_figs));
      config_stream = extra_streams.back().get();
      write_config_file(*config_stream, top.list(), model);
    }

    for (unsigned int i = 0; i < num_chains; ++i) {
      if (i < sample_writers.size())
        write_config(sample_writers[i], parser, model);
      if (i < diagnostic_writers.size()) {
        write_vela(diagnostic_writers[i]);
        write_model(diagnostic_writers[i], model.model_name());
        for (argument* arg : top.list())
          arg->print(diagnostic_writers[i], 0, "");
      }
    }
  }

  // A failed write that the method caught has been logged by it; one found
  // only here is reported once, by the driver.
  const auto report_write_failure = [&logger](std::ostream& stream,
                                              int& status) {
    const std::string failure = file::flush_failure(stream);
    if (failure.empty())
      return;
    if (!logger.logged(failure))
      logger.error(failure + "; its contents are incomplete.");
    if (status == 0)
      status = vela::services::SOFTWARE;
  };

  methods::run_context context{model,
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
                               refresh,
                               [&parser, &model,
                                &hold](vela::callbacks::writer& w) {
                                 file::output_hold::header_scope headers(hold);
                                 write_config(w, parser, model);
                               },
                               report_write_failure,
                               extra_streams};
  int status = 0;
  try {
    status = method->run(context);
  } catch (const std::bad_alloc&) {
    throw;  // reported once, by command
  } catch (const std::exception& e) {
    // Said here, as the program's outermost handler would say it, so that
    // the outputs are still checked and a file whose lines were held and
    // could not be written is reported too.
    logger.error(e.what());
    status = vela::services::SOFTWARE;
  }

  if (!hold.released()) {
    if (status != 0) {
      // The run failed at its start, before it had anything of its own to
      // write: the files it made go with their streams, and every other
      // is as it was.
      if (logger.logged("Initialization failed.")) {
        const std::string start = describe_failed_start(
            model, init_contexts, init_files_read, init_radius,
            top.init.value());
        if (!start.empty())
          logger.error(start);
      }
      return status;
    }
    // A method that wrote nothing of its own still leaves its headers.
    hold.release();
  }

  // The files must hold what the method wrote: a write that failed makes
  // the run a failure, whatever the method returned.
  sample_streams.insert(sample_streams.end(), other_streams.begin(),
                        other_streams.end());
  if (config_stream != nullptr)
    sample_streams.push_back(config_stream);
  for (std::ofstream* stream : sample_streams)
    report_write_failure(*stream, status);

  auto& profiles = get_vela_profile_data();
  if (!profiles.empty()) {
    std::ofstream profile_stream(profile_file);
    if (sig_figs >= 0)
      profile_stream.precision(sig_figs);
    write_profiling(profile_stream, profiles);
  }
  return status;
}

}  // namespace

}  // namespace velacli
