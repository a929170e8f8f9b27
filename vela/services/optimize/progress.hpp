#ifndef VELA_SERVICES_OPTIMIZE_PROGRESS_HPP
#define VELA_SERVICES_OPTIMIZE_PROGRESS_HPP

// The text that the optimization services log: the quasi-Newton progress
// table, the rows written to the parameter writer, and Newton's iteration
// line. Scripts parse these lines, so their spacing is fixed.

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"

#include <boost/random/mixmax.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace vela {
namespace model {
class model_base;
}
namespace services {
namespace optimize {
namespace internal {

/** The header of the progress table; each title is right-aligned over the
    field of `progress_row` below it. */
extern const char* const progress_header;

/**
 * One row of the progress table: the iteration in width 7, the log
 * density, the step norm and the gradient norm in width 12 with 6
 * significant digits, the accepted and first trial steps in width 10 with
 * 4, the evaluation count in width 7 and the note, each field framed by
 * single blanks.
 */
std::string progress_row(std::size_t iteration, double lp, double step_norm,
                         double grad_norm, double alpha, double alpha0,
                         std::size_t evaluations, const std::string& note);

/** "Iteration  m. Log joint probability = <lp>. Improved by <change>." */
std::string newton_iteration_line(int iteration, double lp, double lastlp);

/** "Initial log joint probability = <lp>" (six significant digits). */
std::string initial_lp_line(double lp);

/**
 * Writes one output row: lp followed by the model's constrained values at
 * the unconstrained point. Text that the model prints goes to the logger
 * at info level, also when write_array throws, before the exception
 * passes on.
 */
void write_optimization_row(const vela::model::model_base& model,
                            boost::random::mixmax& rng,
                            std::vector<double>& cont_vector,
                            std::vector<int>& disc_vector, double lp,
                            vela::callbacks::logger& logger,
                            vela::callbacks::writer& parameter_writer);

/** "lp__" followed by the model's constrained parameter names with
    transformed parameters and generated quantities. */
std::vector<std::string> optimization_column_names(
    const vela::model::model_base& model);

}  // namespace internal
}  // namespace optimize
}  // namespace services
}  // namespace vela

#endif
