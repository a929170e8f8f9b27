// The pathfinder method: single-path or multi-path Pathfinder with
// Pareto-smoothed importance resampling of the pooled draws.

#include "vela/services/pathfinder/multi.hpp"
#include "vela/services/pathfinder/single.hpp"
#include "velacli/arguments/arg_pathfinder.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/lbfgs_settings.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace velacli {
namespace methods {

namespace {

class pathfinder_method : public method {
 public:
  void configure(argument& group) override {
    const auto& pathfinder = dynamic_cast<const arg_pathfinder&>(group);
    s_.lbfgs = read_lbfgs(pathfinder);
    s_.max_lbfgs_iters = pathfinder.max_lbfgs_iters.value();
    s_.num_elbo_draws = pathfinder.num_elbo_draws.value();
    s_.num_draws = pathfinder.num_draws.value();
    s_.num_psis_draws = pathfinder.num_psis_draws.value();
    s_.psis_resample = pathfinder.psis_resample.value();
    s_.calculate_lp = pathfinder.calculate_lp.value();
    s_.save_single_paths = pathfinder.save_single_paths.value();
  }

  void read_inputs(const input_context& c) override {
    if (c.chains * static_cast<unsigned int>(s_.num_draws)
        < static_cast<unsigned int>(s_.num_psis_draws))
      c.logger.warn(
          "Warning: Number of PSIS draws is larger than the total number of "
          "draws returned by the single Pathfinders. This is likely "
          "unintentional and leads to re-sampling from the same draws.");
    if (c.model.num_unconstrained_params() == 0)
      throw std::invalid_argument(
          "Model has 0 parameters, cannot run Pathfinder.");
    // Initial values that every path shares would fail every path, so they
    // are refused before any output exists. Per-path values are left to
    // the run: it goes on with the paths whose values serve.
    const bool shared = std::all_of(
        c.inits.begin(), c.inits.end(),
        [&c](const context_ptr& init) { return init == c.inits.front(); });
    if (shared)
      check_initial_values(c.model, c.inits, c.init_files, c.logger);
  }

  // One path writes its draws to the output file itself and, when a
  // diagnostic file is named, its iteration records to that name with the
  // suffix ".json". Several paths write the pooled draws to the output file
  // (through a stream of the method's own, so the layout's extra output)
  // and, when the single paths are saved or a diagnostic file is named, each
  // path's draws and iteration records to files tagged "_path". Saved single
  // paths without a diagnostic file take their diagnostics' name from the
  // output file. A diagnostic file always counts as saving the single
  // paths: the paths must write the records that its files are made for.
  output_layout layout(const output_request& request) override {
    output_layout out;
    out.num_sample = out.num_diagnostic_csv = out.num_diagnostic_json
        = out.num_metric = request.chains;
    std::string diagnostic_file = request.diagnostic_file;
    if (s_.save_single_paths && diagnostic_file.empty())
      diagnostic_file = request.output_file;
    if (!diagnostic_file.empty())
      s_.save_single_paths = true;
    if (request.chains == 1) {
      out.sample
          = file::make_filenames(request.output_file, "", ".csv", 1, request.id);
      if (s_.save_single_paths)
        out.diagnostic_json
            = file::make_filenames(diagnostic_file, "", ".json", 1, request.id);
    } else {
      if (s_.save_single_paths) {
        out.sample = file::make_filenames(request.output_file, "_path", ".csv",
                                          request.chains, request.id);
        out.diagnostic_json = file::make_filenames(
            diagnostic_file, "_path", ".json", request.chains, request.id);
      }
      out.extra
          = file::make_filenames(request.output_file, "", ".csv", 1, request.id);
    }
    return out;
  }

  int run(run_context& c) override {
    const lbfgs_settings& l = s_.lbfgs;
    if (c.chains == 1)
      return vela::services::pathfinder::pathfinder_lbfgs_single<false>(
          c.model, *c.inits[0], c.seed, c.id, c.init_radius, l.history_size,
          l.init_alpha, l.tol_obj, l.tol_rel_obj, l.tol_grad, l.tol_rel_grad,
          l.tol_param, s_.max_lbfgs_iters, s_.num_elbo_draws, s_.num_draws,
          s_.save_single_paths, c.refresh, c.interrupt, c.logger,
          c.null_writer, c.sample_writers[0], c.diagnostic_json_writers[0],
          s_.calculate_lp);

    std::unique_ptr<std::ofstream> stream = std::move(c.extra_streams.front());
    std::ofstream* pooled_stream = stream.get();
    csv_writer pooled(std::move(stream), "# ");
    c.write_header(pooled);
    // Several paths write no pooled diagnostics.
    json_file_writer no_pooled_diagnostics;
    int status = vela::services::pathfinder::pathfinder_lbfgs_multi(
        c.model, c.inits, c.seed, c.id, c.init_radius, l.history_size,
        l.init_alpha, l.tol_obj, l.tol_rel_obj, l.tol_grad, l.tol_rel_grad,
        l.tol_param, s_.max_lbfgs_iters, s_.num_elbo_draws, s_.num_draws,
        s_.num_psis_draws, static_cast<int>(c.chains), s_.save_single_paths,
        c.refresh, c.interrupt, c.logger, c.init_writers, c.sample_writers,
        c.diagnostic_json_writers, pooled, no_pooled_diagnostics,
        s_.calculate_lp, s_.psis_resample);
    // As for the files the driver made: the pooled draws must be all there.
    c.check_written(*pooled_stream, status);
    return status;
  }

 private:
  struct settings {
    lbfgs_settings lbfgs;
    int max_lbfgs_iters = 0;
    // Draws per ELBO estimate along the path, and draws returned per path.
    int num_elbo_draws = 0, num_draws = 0;
    // Draws of the pooled importance resampling.
    int num_psis_draws = 0;
    bool psis_resample = true, calculate_lp = true;
    // Write each path's draws and iteration records; set by the layout
    // when a diagnostic file is named.
    bool save_single_paths = false;
  } s_;
};

}  // namespace

std::unique_ptr<method> make_pathfinder() {
  return std::make_unique<pathfinder_method>();
}

}  // namespace methods
}  // namespace velacli
