/*
 * Evaluates a model's log density and gradient at a list of points and prints them as CSV. The
 * header comes from the model's unconstrained names, and each point is then evaluated and written
 * before the next.
 */
#include "velacli/services_log_prob_grad.hpp"

#include "vela/model/log_prob_grad.hpp"

#include <string>

namespace velacli {

void services_log_prob_grad(const vela::model::model_base& model,
                            bool jacobian,
                            std::vector<std::vector<double>>& params_set,
                            int sig_figs, std::ostream& output_stream) {
  // A negative precision makes the general notation fall back to 6 digits.
  output_stream.precision(sig_figs);

  std::vector<std::string> names;
  model.unconstrained_param_names(names, false, false);
  output_stream << "lp__,";
  for (std::size_t i = 0; i < names.size(); ++i) {
    output_stream << "g_" << names[i];
    output_stream << (i + 1 < names.size() ? "," : "\n");
  }

  std::vector<int> dummy_params_i;
  std::vector<double> gradient;
  for (auto& params : params_set) {
    // The Jacobian choice is a template argument, so the runtime flag has to pick between two
    // instantiations.
    double lp
        = jacobian ? vela::model::log_prob_grad<true, true>(
              model, params, dummy_params_i, gradient)
                   : vela::model::log_prob_grad<true, false>(
                       model, params, dummy_params_i, gradient);
    output_stream << lp << ",";
    // Writing i + 1 < size() avoids size() - 1, which would wrap around for an empty gradient.
    // With lp -3 and gradient {0.5, -2} the line is "-3,0.5,-2".
    for (std::size_t i = 0; i + 1 < gradient.size(); ++i)
      output_stream << gradient[i] << ",";
    if (!gradient.empty())
      output_stream << gradient.back();
    output_stream << "\n";
  }
}

}  // namespace velacli
