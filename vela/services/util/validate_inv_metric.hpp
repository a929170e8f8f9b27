#ifndef VELA_SERVICES_UTIL_VALIDATE_INV_METRIC_HPP
#define VELA_SERVICES_UTIL_VALIDATE_INV_METRIC_HPP

#include "vela/callbacks/logger.hpp"

#include <Eigen/Dense>

namespace vela {
namespace services {
namespace util {

/**
 * Returns when every element of a diagonal inverse metric is finite and
 * strictly positive (an empty one passes). Otherwise logs "Inverse
 * Euclidean metric not positive definite." and throws std::domain_error
 * "Initialization failure".
 */
void validate_diag_inv_metric(const Eigen::VectorXd& inv_metric,
                              callbacks::logger& logger);

/**
 * Returns when a dense inverse metric is finite, symmetric and positive
 * definite (an empty one passes); failures as for the diagonal check.
 *
 * Finiteness is checked first: an infinite entry can pass the LDLT test of
 * positive definiteness, and a metric with one gives zero momenta and NaN
 * energies, so a chain that never moves.
 */
void validate_dense_inv_metric(const Eigen::MatrixXd& inv_metric,
                               callbacks::logger& logger);

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
