// The generate_quantities method: the model's generated quantities for the
// draws of an earlier sampling run, one fitted file per chain.

#include "vela/services/sample/standalone_gqs.hpp"
#include "velacli/arguments/arg_generate_quantities.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <Eigen/Dense>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velacli {
namespace methods {

namespace {

class generate_quantities_method : public method {
 public:
  void configure(argument& group) override {
    fitted_params_ = dynamic_cast<const arg_generate_quantities&>(group)
                         .fitted_params.value();
  }

  void read_inputs(const input_context& c) override {
    if (fitted_params_.empty())
      throw std::invalid_argument(
          "Missing fitted_params argument, cannot run generate_quantities "
          "without fitted sample.");
    if (file::get_basename_suffix(fitted_params_).second != ".csv")
      throw std::invalid_argument("Fitted params file must be a CSV file.");
    std::vector<std::string> fnames
        = file::make_filenames(fitted_params_, "", ".csv", c.chains, c.id);
    std::vector<std::string> param_names
        = get_constrained_param_names(c.model);
    for (const std::string& fname : fnames) {
      vela::io::vela_csv fitted;
      std::size_t col_offset = 0, num_rows = 0, num_cols = 0;
      parse_vela_csv(fname, c.model, param_names, fitted, col_offset,
                     num_rows, num_cols);
      // A file without draws leaves the reader's matrix with no columns at
      // all, so no block of it may be taken; the service reports it as
      // empty.
      if (num_rows == 0)
        draws_.emplace_back(0, static_cast<Eigen::Index>(num_cols));
      else
        draws_.push_back(fitted.samples.block(
            0, static_cast<Eigen::Index>(col_offset),
            static_cast<Eigen::Index>(num_rows),
            static_cast<Eigen::Index>(num_cols)));
      inputs_.emplace_back("fitted_params", fname);
    }
    // The service refuses these too, but only once the output files exist;
    // known from the model and the draws, they are refused here, before
    // any output is created, in the order the service checks them.
    std::vector<std::string> with_gqs;
    c.model.constrained_param_names(with_gqs, false, true);
    const bool no_gqs = with_gqs.size() <= param_names.size();
    bool empty = false;
    for (const Eigen::MatrixXd& d : draws_)
      empty = empty || d.size() == 0;
    if (empty && c.chains == 1)
      throw std::invalid_argument("Empty set of draws from fitted model.");
    if (no_gqs)
      throw std::invalid_argument(
          "Model doesn't generate any quantities of interest.");
    if (empty)
      throw std::invalid_argument("Empty set of draws from fitted model.");
  }

  int run(run_context& c) override {
    return vela::services::standalone_generate(
        c.model, static_cast<int>(c.chains), draws_, c.seed, c.interrupt,
        c.logger, c.sample_writers);
  }

 private:
  // The draws file of the earlier run (per chain: base, "_", chain id).
  std::string fitted_params_;
  // Each chain's draws, one row per draw, the parameter columns only.
  std::vector<Eigen::MatrixXd> draws_;
};

}  // namespace

std::unique_ptr<method> make_generate_quantities() {
  return std::make_unique<generate_quantities_method>();
}

}  // namespace methods
}  // namespace velacli
