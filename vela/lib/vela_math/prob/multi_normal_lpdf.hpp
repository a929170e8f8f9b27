#ifndef VELA_LIB_VELA_MATH_PROB_MULTI_NORMAL_LPDF_HPP
#define VELA_LIB_VELA_MATH_PROB_MULTI_NORMAL_LPDF_HPP

#include "vela/lib/vela_math/err/check_finite.hpp"
#include "vela/lib/vela_math/err/check_ldlt_factor.hpp"
#include "vela/lib/vela_math/err/check_not_nan.hpp"
#include "vela/lib/vela_math/err/check_positive.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/lib/vela_math/err/check_symmetric.hpp"
#include "vela/lib/vela_math/fun/LDLT_factor.hpp"
#include "vela/lib/vela_math/fun/mdivide_left_ldlt.hpp"
#include "vela/lib/vela_math/fun/value_of.hpp"
#include "vela/lib/vela_math/prob/diagonal_covariance.hpp"
#include "vela/lib/vela_math/rev/partials_propagator.hpp"
#include "vela/lib/vela_math/rev/scalar_traits.hpp"
#include <Eigen/Core>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vela {
namespace math {
namespace internal {

/** -log(sqrt(2 pi)), the double nearest to -0.918938533204672741780...;
 * the full density adds it once per dimension. */
constexpr double neg_log_sqrt_two_pi = -0.91893853320467274178;

/** The constant terms -n/2 log(2 pi) - 1/2 sum_i log D_i, with D the
 * pivots of the factorisation, summed in pivot order. */
template <typename DVec>
inline double multi_normal_log_normalizer(const DVec& d) {
  double logp = 0.0;
  logp += static_cast<double>(d.size()) * neg_log_sqrt_two_pi;
  double log_det = 0.0;
  for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(d.size()); ++i) {
    log_det += std::log(d[i]);
  }
  logp += -0.5 * log_det;
  return logp;
}

/** Checks of the operands, in order, before anything about Sigma but its
 * size: positive row count, finite mu, non-NaN y, then the sizes. */
template <typename YVal, typename MuVal>
inline void check_multi_normal_operands(const YVal& y_val,
                                        const MuVal& mu_val,
                                        std::int64_t covar_rows,
                                        std::int64_t covar_cols) {
  static constexpr const char* function = "multi_normal_lpdf";
  check_positive(function, "Covariance matrix rows", covar_rows);
  // v * 0 is NaN for an infinite or NaN v and a zero otherwise, so one
  // branch-free sum tells that every value is finite, and the element
  // checks, which find and report the first failure, run only when one
  // is not.
  if (!std::isfinite((mu_val.array() * 0.0).sum())) {
    check_finite(function, "Location parameter", mu_val);
  }
  if (!std::isfinite((y_val.array() * 0.0).sum())) {
    check_not_nan(function, "Random variable", y_val);
  }
  const std::int64_t n = y_val.size();
  check_size_match(function, "Size of random variable", n,
                   "size of location parameter",
                   static_cast<std::int64_t>(mu_val.size()));
  check_size_match(function, "Size of random variable", n,
                   "rows of covariance parameter", covar_rows);
  check_size_match(function, "Size of random variable", n,
                   "columns of covariance parameter", covar_cols);
}

/**
 * The quadratic form and the result, from logp (the constant terms kept),
 * diff = y - mu and half = Sigma^-1 diff. The dot product of two vector
 * expressions is summed in the same order whatever their storage, so the
 * dense and the prepared paths agree to the last bit.
 */
template <typename T_y, typename T_loc, typename T_covar, typename DiffT,
          typename HalfT>
inline return_type_t<T_y, T_loc> multi_normal_result(
    double logp, const Eigen::MatrixBase<DiffT>& diff,
    const Eigen::MatrixBase<HalfT>& half, const Eigen::MatrixBase<T_y>& y,
    const Eigen::MatrixBase<T_loc>& mu,
    const Eigen::MatrixBase<T_covar>& Sigma) {
  logp += -0.5 * diff.dot(half);
  if constexpr (!(is_var<T_y>::value || is_var<T_loc>::value)) {
    return logp;
  } else {
    auto ops_partials = make_partials_propagator(y.derived(), mu.derived(),
                                                 Sigma.derived());
    if constexpr (is_var<T_y>::value) {
      ops_partials.template edge<0>().partials_ -= half;
    }
    if constexpr (is_var<T_loc>::value) {
      ops_partials.template edge<1>().partials_ += half;
    }
    return ops_partials.build(logp);
  }
}

/** Working vectors of the prepared path, grown once per thread, so that an
 * evaluation makes no heap allocation. */
inline double* multi_normal_scratch(std::size_t n) {
  thread_local std::vector<double> scratch;
  if (scratch.size() < 2 * n) {
    scratch.resize(2 * n);
  }
  return scratch.data();
}

}  // namespace internal

/**
 * Log density of the multivariate normal N(y | mu, Sigma):
 *   -n/2 log(2 pi) - 1/2 log|Sigma| - 1/2 (y - mu)^T Sigma^-1 (y - mu).
 *
 * y and mu are Eigen vectors (owned or mapped) of double or var; Sigma is a
 * symmetric positive-definite matrix of double. With propto set, the terms
 * that depend on no differentiable operand are dropped: everything but the
 * quadratic form when one operand is var, and the whole density (0) when
 * none is. Sigma is factorised once (pivoted LDLT) for the check, the log
 * determinant and the solve.
 *
 * Partials: d/dy = -Sigma^-1 (y - mu), d/dmu = +Sigma^-1 (y - mu); the
 * result is one node with one reverse-pass closure per operand.
 *
 * Checks, in order, each throwing before anything is recorded:
 * positive row count, finite mu, non-NaN y (std::domain_error); sizes of
 * mu and of Sigma's rows and columns against y (std::invalid_argument);
 * symmetry and positive definiteness of Sigma (std::domain_error).
 */
template <bool propto, typename T_y, typename T_loc, typename T_covar>
inline return_type_t<T_y, T_loc> multi_normal_lpdf(
    const Eigen::MatrixBase<T_y>& y, const Eigen::MatrixBase<T_loc>& mu,
    const Eigen::MatrixBase<T_covar>& Sigma) {
  static_assert(std::is_same<typename T_covar::Scalar, double>::value,
                "the covariance is a matrix of double");
  static constexpr const char* function = "multi_normal_lpdf";
  constexpr bool differentiable = is_var<T_y>::value || is_var<T_loc>::value;

  const auto& mu_val = value_of(mu);
  const auto& y_val = value_of(y);
  internal::check_multi_normal_operands(
      y_val, mu_val, static_cast<std::int64_t>(Sigma.rows()),
      static_cast<std::int64_t>(Sigma.cols()));
  check_symmetric(function, "Covariance matrix", Sigma);
  const auto ldlt_factor = make_ldlt_factor(Sigma);
  check_ldlt_factor(function, "LDLT_Factor of covariance parameter",
                    ldlt_factor);

  if constexpr (propto && !differentiable) {
    return 0.0;
  } else {
    double logp = 0.0;
    if constexpr (!propto) {
      logp = internal::multi_normal_log_normalizer(
          ldlt_factor.ldlt().vectorD());
    }
    const Eigen::VectorXd diff = y_val - mu_val;
    const Eigen::VectorXd half = mdivide_left_ldlt(ldlt_factor, diff);
    return internal::multi_normal_result(logp, diff, half, y, mu, Sigma);
  }
}

/**
 * The same density with a diagonal covariance prepared once
 * (diagonal_covariance): the same checks in the same order with the same
 * messages, the same value and partials to the last bit as with the dense
 * matrix, in O(n) and without heap allocation.
 */
template <bool propto, typename T_y, typename T_loc>
inline return_type_t<T_y, T_loc> multi_normal_lpdf(
    const Eigen::MatrixBase<T_y>& y, const Eigen::MatrixBase<T_loc>& mu,
    const diagonal_covariance& Sigma) {
  constexpr bool differentiable = is_var<T_y>::value || is_var<T_loc>::value;
  const auto& mu_val = value_of(mu);
  const auto& y_val = value_of(y);
  const auto order = static_cast<std::int64_t>(Sigma.rows());
  internal::check_multi_normal_operands(y_val, mu_val, order, order);
  Sigma.rethrow_check_failure();

  if constexpr (propto && !differentiable) {
    return 0.0;
  } else {
    const double logp = propto ? 0.0 : Sigma.log_normalizer();
    const Eigen::Index n = y_val.size();
    double* scratch
        = internal::multi_normal_scratch(static_cast<std::size_t>(n));
    Eigen::Map<Eigen::VectorXd> diff(scratch, n);
    Eigen::Map<Eigen::VectorXd> half(scratch + n, n);
    diff = y_val - mu_val;
    half = diff;
    Sigma.factor().solve_in_place(half.data());
    // The covariance is constant: its operand in the propagator records
    // nothing, whatever its shape.
    return internal::multi_normal_result(
        logp, diff, half, y, mu, Eigen::Map<const Eigen::MatrixXd>(nullptr, 0, 0));
  }
}

}  // namespace math
}  // namespace vela

#endif
