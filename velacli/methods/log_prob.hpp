#ifndef VELACLI_METHODS_LOG_PROB_HPP
#define VELACLI_METHODS_LOG_PROB_HPP

// The log_prob method, the one the driver carries out itself: the log
// density and its gradient at given unconstrained points.

#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/model/model_base.hpp"

#include <fstream>
#include <vector>

namespace velacli {

/**
 * Writes the log density (up to a constant) and its gradient with respect to
 * the unconstrained parameters at each point, as CSV: the header
 * "lp__,g_<name>,..." then one line per point, at the precision of the
 * writer's stream. The lines are not flushed; they reach the file as one
 * block at the writer's `flush`, or when it goes. Throws what the evaluation
 * throws; lines already written stay in the writer's stream.
 */
void services_log_prob_grad(
    const vela::model::model_base& model, bool jacobian,
    std::vector<std::vector<double>>& params_set,
    vela::callbacks::unique_stream_writer<std::ofstream>& output);

}  // namespace velacli

#endif
