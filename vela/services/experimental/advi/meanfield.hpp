#ifndef VELA_SERVICES_EXPERIMENTAL_ADVI_MEANFIELD_HPP
#define VELA_SERVICES_EXPERIMENTAL_ADVI_MEANFIELD_HPP

#include "vela/services/experimental/advi/run_advi.hpp"
#include "vela/variational/normal_meanfield.hpp"

namespace vela {
namespace services {
namespace experimental {
namespace advi {

/**
 * meanfield(model, init, random_seed, chain, ..., diagnostic_writer): fits
 * a mean-field Gaussian N(mu, diag(sigma^2)) to the model's posterior by
 * ADVI and writes its mean and output_samples draws to parameter_writer
 * and the ELBO trace to diagnostic_writer (arguments and results as
 * VELA_ADVI_SERVICE says).
 */
VELA_ADVI_SERVICE(meanfield, vela::variational::normal_meanfield)

}  // namespace advi
}  // namespace experimental
}  // namespace services
}  // namespace vela

#endif
