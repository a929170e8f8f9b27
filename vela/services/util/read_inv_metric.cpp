/*
 * Both readers take the variable "inv_metric" from a context, check its shape against num_params,
 * and only then copy the values into an Eigen object. Failures other than running out of memory
 * meet in one helper that logs and throws. Only the shape is checked here, not whether the entries
 * are finite or positive.
 */
#include "vela/services/util/read_inv_metric.hpp"

#include "vela/lib/vela_math/fun/to_matrix.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace util {

namespace {

// Callers see only the fixed message of the new exception; the text of the original one survives
// in the log alone.
[[noreturn]] void report_read_failure(callbacks::logger& logger,
                                      const std::string& what_failed,
                                      const std::exception& e) {
  logger.error(what_failed);
  logger.error("Caught exception: ");
  logger.error(e.what());
  throw std::domain_error("Initialization failure");
}

}  // namespace

Eigen::VectorXd read_diag_inv_metric(const io::var_context& context,
                                     std::size_t num_params,
                                     callbacks::logger& logger) {
  try {
    // This must come before the copy: the loop below indexes values without a bounds check, so
    // fewer than num_params values would be read past their end.
    context.validate_dims("read diag inv metric", "inv_metric", "vector_d",
                          {num_params});
    const std::vector<double> values = context.vals_r("inv_metric");
    Eigen::VectorXd inv_metric(num_params);
    for (std::size_t i = 0; i < num_params; ++i)
      inv_metric(i) = values[i];
    return inv_metric;
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    report_read_failure(
        logger, "Cannot get inverse Euclidean metric from input file.", e);
  }
}

Eigen::MatrixXd read_dense_inv_metric(const io::var_context& context,
                                      std::size_t num_params,
                                      callbacks::logger& logger) {
  try {
    // The metric is square: for num_params = 3 the declared shape is {3, 3}, nine values.
    context.validate_dims("read dense inv metric", "inv_metric", "matrix",
                          {num_params, num_params});
    const int n = static_cast<int>(num_params);
    return math::to_matrix(context.vals_r("inv_metric"), n, n);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    report_read_failure(logger, "Cannot get inverse metric from input file.",
                        e);
  }
}

}  // namespace util
}  // namespace services
}  // namespace vela
