/*
 * Logs at error level why the model refused a position; being no template, it is compiled once for
 * all the Hamiltonians that call it from their catch blocks.
 */
#include "vela/mcmc/base_hamiltonian.hpp"

#include <string>

namespace vela {
namespace mcmc {
namespace internal {

void write_rejection(vela::callbacks::logger& logger,
                     const std::domain_error& e) {
  // Each call is a separate logger message and the sentences run on from one to the next, so their
  // order matters.
  logger.error(
      "Informational Message: The current Metropolis proposal is about to be "
      "rejected because of the following issue:");
  logger.error(std::string(e.what()));
  logger.error(
      "If this warning occurs sporadically, such as for highly constrained "
      "variable types like covariance matrices, then the sampler is fine,");
  logger.error(
      "but if this warning occurs often then your model may be either "
      "severely ill-conditioned or misspecified.");
  logger.error(std::string(""));
}

}  // namespace internal
}  // namespace mcmc
}  // namespace vela
