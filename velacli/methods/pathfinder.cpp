// The pathfinder method: single-path or multi-path Pathfinder with
// Pareto-smoothed importance resampling of the pooled draws.

#include "velacli/file.hpp"
#include "velacli/methods/argument_lookup.hpp"
#include "velacli/methods/lbfgs_settings.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace velacli {
namespace methods {

namespace {

class pathfinder_method : public method {
 public:
  void configure(argument& group) override {
    s_.lbfgs = read_lbfgs(group, true);
    s_.max_lbfgs_iters = value_of<int>(group, "max_lbfgs_iters");
    s_.num_elbo_draws = value_of<int>(group, "num_elbo_draws");
    s_.num_draws = value_of<int>(group, "num_draws");
    s_.num_psis_draws = value_of<int>(group, "num_psis_draws");
    s_.psis_resample = value_of<bool>(group, "psis_resample");
    s_.calculate_lp = value_of<bool>(group, "calculate_lp");
    s_.save_single_paths = value_of<bool>(group, "save_single_paths");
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
  }

  // One path writes its draws to the output file itself and its
  // diagnostics, when a diagnostic file is named, to that name with the
  // suffix ".json" (which then counts as saving the single path). Several
  // paths write the pooled draws to the output file (made by the run, so
  // listed as an extra output) and, when the single paths are saved or a
  // diagnostic file is named, each path's draws and diagnostics to files
  // tagged "_path". Saved single paths without a diagnostic file take their
  // diagnostics' name from the output file.
  output_layout layout(const output_request& request) override {
    output_layout out;
    out.num_sample = out.num_diagnostic_csv = out.num_diagnostic_json
        = out.num_metric = request.chains;
    std::string diagnostic_file = request.diagnostic_file;
    if (s_.save_single_paths && diagnostic_file.empty())
      diagnostic_file = request.output_file;
    if (request.chains == 1) {
      out.sample
          = file::make_filenames(request.output_file, "", ".csv", 1, request.id);
      if (!diagnostic_file.empty()) {
        out.diagnostic_json
            = file::make_filenames(diagnostic_file, "", ".json", 1, request.id);
        s_.save_single_paths = true;
      }
    } else {
      if (s_.save_single_paths || !diagnostic_file.empty()) {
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

  // Not in this build yet. One path: pathfinder_lbfgs_single<false>(model,
  // inits[0], seed, id, radius, history_size, init_alpha, tol_obj,
  // tol_rel_obj, tol_grad, tol_rel_grad, tol_param, max_lbfgs_iters,
  // num_elbo_draws, num_draws, save_single_paths, refresh, interrupt,
  // logger, null writer, draw writer 0, JSON diagnostic writer 0,
  // calculate_lp). Several: create the pooled file (the layout's extra
  // output), head it with write_config and call pathfinder_lbfgs_multi.
  int run(run_context&) override { return 1; }
  bool available() const override { return false; }

 private:
  struct settings {
    lbfgs_settings lbfgs;
    int max_lbfgs_iters = 0;
    // Draws per ELBO estimate along the path, and draws returned per path.
    int num_elbo_draws = 0, num_draws = 0;
    // Draws of the pooled importance resampling.
    int num_psis_draws = 0;
    bool psis_resample = true, calculate_lp = true;
    // Write each path's draws and diagnostics; set by the layout when one
    // path has a diagnostic file.
    bool save_single_paths = false;
  } s_;
};

}  // namespace

std::unique_ptr<method> make_pathfinder() {
  return std::make_unique<pathfinder_method>();
}

}  // namespace methods
}  // namespace velacli
