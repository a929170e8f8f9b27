/*
 * Both validators turn a metric that fails its checks into one logged line and a
 * std::domain_error, and return silently otherwise. They differ only in the second check:
 * element-wise positivity for the diagonal, positive definiteness for the dense matrix.
 */
#include "vela/services/util/validate_inv_metric.hpp"

#include "vela/lib/vela_math/err/check_finite.hpp"
#include "vela/lib/vela_math/err/check_pos_definite.hpp"
#include "vela/lib/vela_math/err/check_positive.hpp"

#include <stdexcept>

namespace vela {
namespace services {
namespace util {

namespace {

// The check's own message is not shown: a non-finite and a non-positive
// entry give the same line.
[[noreturn]] void report_invalid_metric(callbacks::logger& logger) {
  logger.error("Inverse Euclidean metric not positive definite.");
  throw std::domain_error("Initialization failure");
}

}  // namespace

void validate_diag_inv_metric(const Eigen::VectorXd& inv_metric,
                              callbacks::logger& logger) {
  if (inv_metric.size() == 0)
    return;
  try {
    // Positivity alone would not do, since infinity is greater than zero.
    math::check_finite("check_finite", "inv_metric", inv_metric);
    math::check_positive("check_positive", "inv_metric", inv_metric);
  } catch (const std::domain_error&) {
    // Only std::domain_error is translated; an exception of another type, such as std::bad_alloc,
    // reaches the caller unchanged and unlogged.
    report_invalid_metric(logger);
  }
}

void validate_dense_inv_metric(const Eigen::MatrixXd& inv_metric,
                               callbacks::logger& logger) {
  // size() is rows times columns, so a matrix with either equal to zero returns here.
  if (inv_metric.size() == 0)
    return;
  try {
    math::check_finite("check_finite", "inv_metric", inv_metric);
    math::check_pos_definite("check_pos_definite", "inv_metric", inv_metric);
  } catch (const std::domain_error&) {
    report_invalid_metric(logger);
  }
}

}  // namespace util
}  // namespace services
}  // namespace vela
