#ifndef VELA_LIB_VELA_MATH_PROB_DIAGONAL_COVARIANCE_HPP
#define VELA_LIB_VELA_MATH_PROB_DIAGONAL_COVARIANCE_HPP

#include "vela/lib/vela_math/fun/diagonal_ldlt_factor.hpp"
#include <Eigen/Core>
#include <exception>
#include <optional>

namespace vela {
namespace math {

/**
 * A constant covariance matrix prepared once for multi_normal_lpdf: the
 * outcome of its symmetry and positive-definiteness checks (the exception
 * each would throw, with its exact message) and, when the matrix is
 * diagonal, its factorisation, so that an evaluation of the density costs
 * O(n) instead of the O(n^2) check and the O(n^3) factorisation, with
 * bit-identical results.
 *
 * It refers to the matrix, which must outlive it and not change. A matrix
 * that is not of the diagonal form of diagonal_ldlt_factor is kept as is,
 * and the density then factorises it on every evaluation.
 */
class diagonal_covariance {
 public:
  explicit diagonal_covariance(
      const Eigen::Map<const Eigen::MatrixXd>& Sigma);

  /** The matrix itself. */
  const Eigen::Map<const Eigen::MatrixXd>& matrix() const noexcept {
    return Sigma_;
  }

  /** Whether the prepared factorisation is used. */
  bool is_prepared() const noexcept { return factor_.has_value(); }

  /** The factorisation; only when is_prepared(). */
  const diagonal_ldlt_factor& factor() const noexcept { return *factor_; }

  /**
   * Throws what the symmetry check and then the factor check of
   * multi_normal_lpdf throw for this matrix; only when is_prepared().
   */
  void rethrow_check_failure() const;

  /**
   * The density's constant -n/2 log(2 pi) - 1/2 log|Sigma|, summed as the
   * density sums it; only when is_prepared() and the checks pass.
   */
  double log_normalizer() const noexcept { return log_normalizer_; }

 private:
  Eigen::Map<const Eigen::MatrixXd> Sigma_;
  std::optional<diagonal_ldlt_factor> factor_;
  std::exception_ptr check_failure_;
  double log_normalizer_ = 0.0;
};

}  // namespace math
}  // namespace vela

#endif
