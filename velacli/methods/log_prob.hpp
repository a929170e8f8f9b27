#ifndef VELACLI_METHODS_LOG_PROB_HPP
#define VELACLI_METHODS_LOG_PROB_HPP

// The log_prob method, the one the driver carries out itself: the log
// density and its gradient at given unconstrained points.

#include "vela/callbacks/writer.hpp"
#include "vela/model/model_base.hpp"

#include <vector>

namespace velacli {

/**
 * Writes the log density (up to a constant) and its gradient with respect to
 * the unconstrained parameters at each point, as CSV: the header
 * "lp__,g_<name>,..." then one line per point, at the precision of the
 * writer's stream. Each line reaches the file whole as it is written, like
 * every CSV line of the program, so a run that fails or is stopped part way
 * leaves only whole rows. Throws what the evaluation or the writer throws;
 * lines already written stay in the file.
 */
void services_log_prob_grad(const vela::model::model_base& model,
                            bool jacobian,
                            std::vector<std::vector<double>>& params_set,
                            vela::callbacks::writer& output);

}  // namespace velacli

#endif
