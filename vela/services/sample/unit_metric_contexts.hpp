#ifndef VELA_SERVICES_SAMPLE_UNIT_METRIC_CONTEXTS_HPP
#define VELA_SERVICES_SAMPLE_UNIT_METRIC_CONTEXTS_HPP

#include "vela/io/array_var_context.hpp"
#include "vela/services/sample/hmc_settings.hpp"
#include "vela/services/util/create_unit_e_inv_metric.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace vela {
namespace services {
namespace sample {
namespace internal {

/**
 * The default inverse metric of a diagonal (n ones) or dense (identity)
 * run without a metric file, as a context, so that it is read and checked
 * exactly as a user's file would be.
 */
template <hmc_metric Metric>
io::array_var_context unit_metric_context(std::size_t num_params) {
  static_assert(Metric != hmc_metric::unit, "a unit metric is not read");
  if constexpr (Metric == hmc_metric::diag)
    return util::create_unit_e_diag_inv_metric(num_params);
  else
    return util::create_unit_e_dense_inv_metric(num_params);
}

/** One default context per chain, each on the heap. */
template <hmc_metric Metric>
std::vector<std::unique_ptr<io::array_var_context>> unit_metric_contexts(
    std::size_t num_chains, std::size_t num_params) {
  std::vector<std::unique_ptr<io::array_var_context>> contexts;
  contexts.reserve(num_chains);
  for (std::size_t i = 0; i < num_chains; ++i)
    contexts.push_back(std::make_unique<io::array_var_context>(
        unit_metric_context<Metric>(num_params)));
  return contexts;
}

}  // namespace internal
}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
