#ifndef VELA_SERVICES_SAMPLE_CHECK_CHAIN_VECTORS_HPP
#define VELA_SERVICES_SAMPLE_CHECK_CHAIN_VECTORS_HPP

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vela {
namespace services {
namespace sample {
namespace internal {

/**
 * Refuses per-chain vectors with fewer elements than chains, which would
 * otherwise be read past their end.
 *
 * @throw std::invalid_argument naming the chain count and the shortest size
 */
template <typename... Sizes>
void check_chain_vectors(std::size_t num_chains, Sizes... sizes) {
  const std::size_t shortest = std::min({sizes...});
  if (shortest < num_chains)
    throw std::invalid_argument(
        "Per-chain inputs and outputs must have one element per chain: "
        + std::to_string(num_chains) + " chains, but only "
        + std::to_string(shortest) + " elements.");
}

}  // namespace internal
}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
