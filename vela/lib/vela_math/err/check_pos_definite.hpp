#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_POS_DEFINITE_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_POS_DEFINITE_HPP

#include "vela/lib/vela_math/err/check_not_nan.hpp"
#include "vela/lib/vela_math/err/check_positive.hpp"
#include "vela/lib/vela_math/err/check_symmetric.hpp"
#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <string_view>

namespace vela {
namespace math {
namespace internal {

/** A 1 by 1 matrix must exceed this to count as positive definite. */
constexpr double pos_definite_tolerance = 1e-8;

[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throw_not_pos_definite(
    std::string_view function, std::string_view name) {
  throw_domain_error(function, name, "is not positive definite.", "", "");
}

}  // namespace internal

/**
 * Throws unless A is symmetric, has at least one row, holds no NaN and
 * has a pivoted LDLT factorisation with strictly positive D.
 */
template <typename Derived>
inline void check_pos_definite(std::string_view function,
                               std::string_view name,
                               const Eigen::MatrixBase<Derived>& A) {
  check_symmetric(function, name, A);
  check_positive(function, name, "rows", static_cast<int>(A.rows()));
  check_not_nan(function, name, A);
  if (A.rows() == 1 && !(A.coeff(0, 0) > internal::pos_definite_tolerance)) {
    internal::throw_not_pos_definite(function, name);
  }
  Eigen::LDLT<Eigen::MatrixXd> ldlt(A.template cast<double>().eval());
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive()
      || !(ldlt.vectorD().array() > 0.0).all()) {
    internal::throw_not_pos_definite(function, name);
  }
}

}  // namespace math
}  // namespace vela

#endif
