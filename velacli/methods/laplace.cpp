// The laplace method: draws from the normal approximation at a given mode.

#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/argument_lookup.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <Eigen/Dense>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velacli {
namespace methods {

namespace {

class laplace_method : public method {
 public:
  void configure(argument& group) override {
    s_.mode_file = value_of<std::string>(group, "mode");
    s_.jacobian = value_of<bool>(group, "jacobian");
    s_.calculate_lp = value_of<bool>(group, "calculate_lp");
    s_.draws = value_of<int>(group, "draws");
  }

  void read_inputs(const input_context& c) override {
    if (s_.mode_file.empty()) {
      std::stringstream msg;
      msg << "Missing mode argument, cannot get laplace sample without "
             "parameter estimates theta-hat";
      throw std::invalid_argument(msg.str());
    }
    s_.mode = get_laplace_mode(s_.mode_file, c.model);
    inputs_.emplace_back("mode", s_.mode_file);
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

  // Not in this build yet: laplace_sample<jacobian>(model, mode, draws,
  // calculate_lp, seed, refresh, interrupt, logger, draw writer 0, JSON
  // diagnostic writer 0) in a handler for std::exception that logs what()
  // at error level and returns 78.
  int run(run_context&) override { return 1; }
  bool available() const override { return false; }

 private:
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
