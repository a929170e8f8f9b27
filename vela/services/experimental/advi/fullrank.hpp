#ifndef VELA_SERVICES_EXPERIMENTAL_ADVI_FULLRANK_HPP
#define VELA_SERVICES_EXPERIMENTAL_ADVI_FULLRANK_HPP

#include "vela/services/experimental/advi/run_advi.hpp"
#include "vela/variational/normal_fullrank.hpp"

namespace vela {
namespace services {
namespace experimental {
namespace advi {

/**
 * fullrank(model, init, random_seed, chain, ..., diagnostic_writer): fits
 * a full-rank Gaussian N(mu, L L^T) to the model's posterior by ADVI and
 * writes its mean and output_samples draws to parameter_writer and the
 * ELBO trace to diagnostic_writer (arguments and results as
 * VELA_ADVI_SERVICE says).
 */
VELA_ADVI_SERVICE(fullrank, vela::variational::normal_fullrank)

}  // namespace advi
}  // namespace experimental
}  // namespace services
}  // namespace vela

#endif
