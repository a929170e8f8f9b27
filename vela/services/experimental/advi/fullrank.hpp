#ifndef VELA_SERVICES_EXPERIMENTAL_ADVI_FULLRANK_HPP
#define VELA_SERVICES_EXPERIMENTAL_ADVI_FULLRANK_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/experimental/advi/run_advi.hpp"
#include "vela/variational/normal_fullrank.hpp"

namespace vela {
namespace services {
namespace experimental {
namespace advi {

/**
 * Fits a full-rank Gaussian N(mu, L L^T) to the model's posterior
 * by ADVI and writes its mean and output_samples draws to parameter_writer
 * and the ELBO trace to diagnostic_writer.
 *
 * @param interrupt accepted for the common service signature; the fit is
 *   not interruptible
 * @return 0, 70 (the fit failed) or 78 (no initial values found)
 * @throw std::domain_error when a draw count or eval_elbo is not positive
 */
template <class Model>
int fullrank(Model& model, const vela::io::var_context& init,
           unsigned int random_seed, unsigned int chain, double init_radius,
           int grad_samples, int elbo_samples, int max_iterations,
           double tol_rel_obj, double eta, bool adapt_engaged,
           int adapt_iterations, int eval_elbo, int output_samples,
           vela::callbacks::interrupt& /* interrupt */,
           vela::callbacks::logger& logger,
           vela::callbacks::writer& init_writer,
           vela::callbacks::writer& parameter_writer,
           vela::callbacks::writer& diagnostic_writer) {
  return internal::run_advi<vela::variational::normal_fullrank>(
      model, init, random_seed, chain, init_radius, grad_samples, elbo_samples,
      max_iterations, tol_rel_obj, eta, adapt_engaged, adapt_iterations,
      eval_elbo, output_samples, logger, init_writer, parameter_writer,
      diagnostic_writer);
}

}  // namespace advi
}  // namespace experimental
}  // namespace services
}  // namespace vela

#endif
