#ifndef VELA_LIB_VELA_MATH_PROB_DIAGONAL_COVARIANCE_HPP
#define VELA_LIB_VELA_MATH_PROB_DIAGONAL_COVARIANCE_HPP

#include "vela/lib/vela_math/fun/diagonal_ldlt_factor.hpp"
#include <Eigen/Core>
#include <exception>

namespace vela {
namespace math {

/**
 * A constant diagonal covariance matrix diag(d), prepared once for
 * multi_normal_lpdf and kept in O(n) memory: the outcome of the checks the
 * density runs on a covariance (symmetry, which a diagonal matrix always
 * passes, and the factor check, with the exception it would throw and its
 * exact message) and the factorisation itself. An evaluation of the
 * density then costs O(n), with results bit-identical to those of the
 * dense n x n matrix diag(d).
 *
 * d must have the form of diagonal_ldlt_factor: each entry NaN or a
 * non-negative number with a clear sign bit, as the squares s .* s of a
 * scale vector are.
 */
class diagonal_covariance {
 public:
  /**
   * Prepares diag(d) in O(n log n).
   * @throw std::invalid_argument when d is not of the form above
   */
  explicit diagonal_covariance(const Eigen::Ref<const Eigen::VectorXd>& d);

  /** The order n of the matrix: its number of rows and of columns. */
  Eigen::Index rows() const noexcept { return factor_.rows(); }

  /** The factorisation. */
  const diagonal_ldlt_factor& factor() const noexcept { return factor_; }

  /** Whether the factor check of multi_normal_lpdf passes. */
  bool passes_check() const noexcept { return !check_failure_; }

  /** Throws what the factor check of multi_normal_lpdf throws for this
   * matrix; returns when it passes. */
  void rethrow_check_failure() const;

  /**
   * The density's constant -n/2 log(2 pi) - 1/2 log|Sigma|, summed as the
   * density sums it; only when the checks pass.
   */
  double log_normalizer() const noexcept { return log_normalizer_; }

 private:
  diagonal_ldlt_factor factor_;
  std::exception_ptr check_failure_;
  double log_normalizer_ = 0.0;
};

}  // namespace math
}  // namespace vela

#endif
