/*
 * Builds unit inverse metrics in memory, each as a context with one named variable whose values
 * sit in a flat vector beside its dimensions.
 */
#include "vela/services/util/create_unit_e_inv_metric.hpp"

#include <string>
#include <vector>

namespace vela {
namespace services {
namespace util {

io::array_var_context create_unit_e_diag_inv_metric(std::size_t num_params) {
  return io::array_var_context({"inv_metric"},
                               std::vector<double>(num_params, 1.0),
                               {{num_params}});
}

io::array_var_context create_unit_e_dense_inv_metric(std::size_t num_params) {
  std::vector<double> identity(num_params * num_params, 0.0);
  // Diagonal entries lie num_params + 1 apart: for 3 parameters, indices 0, 4 and 8 of 9.
  for (std::size_t k = 0; k < num_params; ++k)
    identity[k * (num_params + 1)] = 1.0;
  return io::array_var_context({"inv_metric"}, identity,
                               {{num_params, num_params}});
}

}  // namespace util
}  // namespace services
}  // namespace vela
