#ifndef VELA_SERVICES_UTIL_CREATE_UNIT_E_INV_METRIC_HPP
#define VELA_SERVICES_UTIL_CREATE_UNIT_E_INV_METRIC_HPP

#include "vela/io/array_var_context.hpp"

#include <cstddef>

namespace vela {
namespace services {
namespace util {

/**
 * A context holding "inv_metric" as n ones, dimensions {n}: the diagonal
 * services' default as a metric file would give it. The services build
 * their default directly and run exactly as from this context.
 */
io::array_var_context create_unit_e_diag_inv_metric(std::size_t num_params);

/**
 * A context holding "inv_metric" as the n x n identity in column-major
 * order, dimensions {n, n}: the dense services' default as a metric file
 * would give it.
 */
io::array_var_context create_unit_e_dense_inv_metric(std::size_t num_params);

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
