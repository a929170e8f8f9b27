/*
 * Evaluates the model's log density and its gradient at points read from a file and writes one
 * output line per point. The arguments are copied first, then one of the two input files is turned
 * into unconstrained points held in points_, and the run hands these to services_log_prob_grad.
 * That order is needed: with points_ still empty, a run would write a header and nothing else. Bad
 * input throws while it is read, whereas a failure during evaluation is logged and gives status 1.
 */
#include "velacli/methods/log_prob.hpp"

#include "vela/model/log_prob_grad.hpp"
#include "velacli/arguments/arg_log_prob.hpp"
#include "velacli/command_helper.hpp"
#include "velacli/file.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velacli {

// Columns are matched by position: lp__ first, then one gradient entry per unconstrained
// parameter, so parameters a and b give lp__, g_a, g_b. Each point must already have the model's
// size, as nothing here checks it.
void services_log_prob_grad(
    const vela::model::model_base& model, bool jacobian,
    std::vector<std::vector<double>>& params_set,
    vela::callbacks::writer& output) {
  std::vector<std::string> names;
  model.unconstrained_param_names(names, false, false);
  std::vector<std::string> header{"lp__"};
  for (const std::string& name : names)
    header.push_back("g_" + name);
  output(header);

  std::vector<int> dummy_params_i;
  std::vector<double> gradient;
  std::vector<double> line;
  for (auto& params : params_set) {
    // The Jacobian choice is a template argument, so the run-time flag has to select between two
    // instantiations.
    double lp
        = jacobian ? vela::model::log_prob_grad<true, true>(
              model, params, dummy_params_i, gradient)
                   : vela::model::log_prob_grad<true, false>(
                       model, params, dummy_params_i, gradient);
    // assign drops the previous point's values, so the line does not grow from point to point; lp
    // -3.5 with gradient 1, 2 gives -3.5, 1, 2.
    line.assign(1, lp);
    line.insert(line.end(), gradient.begin(), gradient.end());
    output(line);
  }
}

namespace methods {

namespace {

class log_prob_method : public method {
 public:
  void configure(argument& group) override {
    const auto& log_prob = dynamic_cast<const arg_log_prob&>(group);
    s_.unconstrained_params = log_prob.unconstrained_params.value();
    s_.constrained_params = log_prob.constrained_params.value();
    s_.jacobian = log_prob.jacobian.value();
  }

  void read_inputs(const input_context& c) override {
    if (!s_.unconstrained_params.empty()) {
      if (!s_.constrained_params.empty())
        throw std::invalid_argument(
            "Cannot specify both input files of both "
            "constrained and unconstrained parameter values.");
      points_ = get_uparams_r(s_.unconstrained_params, c.model);
      inputs_.emplace_back("unconstrained_params", s_.unconstrained_params);
      check_points(s_.unconstrained_params, c.model);
      return;
    }
    if (s_.constrained_params.empty())
      throw std::invalid_argument(
          "No input parameter files provided, "
          "cannot calculate log probability density.");
    std::vector<std::string> param_names
        = get_constrained_param_names(c.model);
    // The match is exact and looks at the last suffix only: fit.1.csv is read as draws, one point
    // per row, while fit.CSV goes to the other reader and yields a single point.
    if (file::get_suffix(s_.constrained_params) == ".csv") {
      vela::io::vela_csv fitted;
      std::size_t col_offset = 0, num_rows = 0, num_cols = 0;
      parse_vela_csv(s_.constrained_params, c.model, param_names, fitted,
                     col_offset, num_rows, num_cols);
      // check_points accepts an empty set, so without this test the run would succeed with only a
      // header written.
      if (num_rows == 0)
        throw std::invalid_argument(
            "No draws in constrained parameters file \""
            + s_.constrained_params + "\", nothing to evaluate.");
      points_ = unconstrain_params_csv(c.model, fitted, col_offset, num_rows,
                                       num_cols);
    } else {
      points_.push_back(
          unconstrain_params_var_context(s_.constrained_params, c.model));
    }
    inputs_.emplace_back("constrained_params", s_.constrained_params);
    check_points(s_.constrained_params, c.model);
  }

  int run(run_context& c) override {
    std::stringstream msg;
    try {
      services_log_prob_grad(c.model, s_.jacobian, points_,
                             c.sample_writers[0]);
    } catch (const std::bad_alloc&) {
      // This handler must come before the std::exception one, which would also match and turn the
      // error into status 1.
      throw;  // the driver reports memory exhaustion
    } catch (const std::exception& e) {
      msg << "Error during log_prob calculation:" << std::endl;
      msg << e.what() << std::endl;
      c.logger.error(msg);
      return 1;
    }
    return 0;
  }

 private:
  // Every point is checked before any output exists: a point the density
  // cannot take would otherwise fail the run after the output's header.
  void check_points(const std::string& file,
                    const vela::model::model_base& model) const {
    const std::size_t n = model.num_unconstrained_params();
    for (std::size_t k = 0; k < points_.size(); ++k) {
      std::stringstream msg;
      msg << "Parameter values from file \"" << file << "\", point "
          << k + 1 << ": ";
      // The size is tested first because the loop below reads n values and would run past the end
      // of a shorter point.
      if (points_[k].size() != n) {
        msg << points_[k].size() << " unconstrained values, but the model "
            << "has " << n << ".";
        throw std::invalid_argument(msg.str());
      }
      for (std::size_t i = 0; i < n; ++i) {
        // Rejects NaN as well as both infinities; positions are reported counting from 1, so k =
        // 1, i = 0 reads "point 2", "value 1".
        if (!std::isfinite(points_[k][i])) {
          msg << "unconstrained value " << i + 1 << " is " << points_[k][i]
              << ", but must be finite.";
          throw std::invalid_argument(msg.str());
        }
      }
    }
  }

  struct settings {
    // A file of the variable "params_r": unconstrained points.
    std::string unconstrained_params;
    // A JSON, R dump or draws CSV file of constrained values.
    std::string constrained_params;
    // Whether the log density includes the log Jacobian of the transforms.
    bool jacobian = true;
  } s_;
  // The unconstrained points, one per output line.
  std::vector<std::vector<double>> points_;
};

}  // namespace

std::unique_ptr<method> make_log_prob() {
  return std::make_unique<log_prob_method>();
}

}  // namespace methods
}  // namespace velacli
