#ifndef VELACLI_METHODS_LOG_PROB_HPP
#define VELACLI_METHODS_LOG_PROB_HPP

// The log_prob method, the one the driver carries out itself: the log
// density and its gradient at given unconstrained points.

#include "vela/model/model_base.hpp"

#include <ostream>
#include <vector>

namespace velacli {

/**
 * Writes the log density (up to a constant) and its gradient with respect to
 * the unconstrained parameters at each point, as CSV: the header
 * "lp__,g_<name>,..." then one line per point. Numbers carry `sig_figs`
 * significant digits (6 when negative). Throws what the evaluation throws;
 * lines already written stay in the stream.
 */
void services_log_prob_grad(const vela::model::model_base& model,
                            bool jacobian,
                            std::vector<std::vector<double>>& params_set,
                            int sig_figs, std::ostream& output_stream);

}  // namespace velacli

#endif
