#ifndef VELA_SERVICES_UTIL_READ_INV_METRIC_HPP
#define VELA_SERVICES_UTIL_READ_INV_METRIC_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/io/var_context.hpp"

#include <Eigen/Dense>

#include <cstddef>

namespace vela {
namespace services {
namespace util {

/**
 * The diagonal inverse metric: the n values of the vector "inv_metric" of
 * the context. Any failure (a missing variable, a wrong shape) is logged
 * as "Cannot get inverse Euclidean metric from input file.",
 * "Caught exception: " and its text, and becomes std::domain_error
 * "Initialization failure"; running out of memory is no such failure and
 * passes as std::bad_alloc.
 */
Eigen::VectorXd read_diag_inv_metric(const io::var_context& context,
                                     std::size_t num_params,
                                     callbacks::logger& logger);

/**
 * The dense inverse metric: the n x n matrix "inv_metric" of the context,
 * whose values it holds in column-major order. Failures as for the
 * diagonal reader, the first line reading "Cannot get inverse metric from
 * input file.".
 */
Eigen::MatrixXd read_dense_inv_metric(const io::var_context& context,
                                      std::size_t num_params,
                                      callbacks::logger& logger);

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
