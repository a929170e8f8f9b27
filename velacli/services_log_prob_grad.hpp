#ifndef VELACLI_SERVICES_LOG_PROB_GRAD_HPP
#define VELACLI_SERVICES_LOG_PROB_GRAD_HPP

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
