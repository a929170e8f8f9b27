/*
 * Formats the optimizers' log lines and emits their output rows. The text builders return strings
 * and leave logging to the caller, while the row writer evaluates the model and sends the result
 * to the parameter writer itself. Column names must be written before the first row, and both put
 * the log density first so that values line up with names.
 */
#include "vela/services/optimize/progress.hpp"

#include "vela/model/model_base.hpp"

#include <iomanip>
#include <sstream>

namespace vela {
namespace services {
namespace optimize {
namespace internal {

const char* const progress_header
    = "    Iter      log prob        ||dx||      ||grad||       alpha      "
      "alpha0  # evals  Notes ";

std::string progress_row(std::size_t iteration, double lp, double step_norm,
                         double grad_norm, double alpha, double alpha0,
                         std::size_t evaluations, const std::string& note) {
  std::stringstream msg;
  // setw holds for one insertion only, so each field sets it again, and it is a minimum: a wider
  // value shifts the rest of the row. An lp of -1234.5678 prints as -1234.57 behind four padding
  // blanks.
  msg << " " << std::setw(7) << iteration << " ";
  msg << " " << std::setw(12) << std::setprecision(6) << lp << " ";
  msg << " " << std::setw(12) << std::setprecision(6) << step_norm << " ";
  msg << " " << std::setw(12) << std::setprecision(6) << grad_norm << " ";
  msg << " " << std::setw(10) << std::setprecision(4) << alpha << " ";
  msg << " " << std::setw(10) << std::setprecision(4) << alpha0 << " ";
  msg << " " << std::setw(7) << evaluations << " ";
  msg << " " << note << " ";
  return msg.str();
}

std::string newton_iteration_line(int iteration, double lp, double lastlp) {
  std::stringstream msg;
  // If lastlp is minus infinity, as after a rejected start in newton, a finite lp gives "Improved
  // by inf".
  msg << "Iteration " << std::setw(2) << iteration << "."
      << " Log joint probability = " << std::setw(10) << lp
      << ". Improved by " << (lp - lastlp) << ".";
  return msg.str();
}

std::string initial_lp_line(double lp) {
  std::stringstream msg;
  msg << "Initial log joint probability = " << lp;
  return msg.str();
}

void write_optimization_row(const vela::model::model_base& model,
                            boost::random::mixmax& rng,
                            std::vector<double>& cont_vector,
                            std::vector<int>& disc_vector, double lp,
                            vela::callbacks::logger& logger,
                            vela::callbacks::writer& parameter_writer) {
  std::vector<double> values;
  std::stringstream msg;
  try {
    model.write_array(rng, cont_vector, disc_vector, values, true, true,
                      &msg);
  } catch (const std::exception&) {
    // Log the model's text before rethrowing, since msg dies with this frame; no row is written in
    // this case.
    if (msg.str().length() > 0)
      logger.info(msg);
    throw;
  }
  if (msg.str().length() > 0)
    logger.info(msg);
  values.insert(values.begin(), lp);
  parameter_writer(values);
}

std::vector<std::string> optimization_column_names(
    const vela::model::model_base& model) {
  std::vector<std::string> names;
  names.push_back("lp__");
  // These flags must match those of write_array in write_optimization_row, or names and values
  // would differ in number.
  model.constrained_param_names(names, true, true);
  return names;
}

}  // namespace internal
}  // namespace optimize
}  // namespace services
}  // namespace vela
