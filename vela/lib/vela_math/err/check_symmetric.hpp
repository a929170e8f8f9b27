#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_SYMMETRIC_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_SYMMETRIC_HPP

#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include <Eigen/Core>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string_view>

namespace vela {
namespace math {
namespace internal {

/** Mirrored entries may differ by this much (absolute) and still count as
 * equal; covariance matrices assembled in floating point rarely match to
 * the last bit. */
constexpr double symmetry_tolerance = 1e-8;

[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throw_not_symmetric(
    std::string_view function, std::string_view name, Eigen::Index m,
    Eigen::Index n, double a_mn, double a_nm) {
  std::ostringstream msg1;
  msg1 << "is not symmetric. " << name << "[" << m + 1 << "," << n + 1
       << "] = ";
  std::ostringstream msg2;
  msg2 << ", but " << name << "[" << n + 1 << "," << m + 1 << "] = " << a_nm;
  throw_domain_error(function, name, a_mn, msg1.str(), msg2.str());
}

}  // namespace internal

/**
 * Throws std::invalid_argument when A is not square, and std::domain_error
 * at the first pair (m < n, scanned row by row of the upper triangle) with
 * |A(m, n) - A(n, m)| > 1e-8 or NaN. The diagonal is never compared.
 */
template <typename Derived>
inline void check_symmetric(std::string_view function, std::string_view name,
                            const Eigen::MatrixBase<Derived>& A) {
  check_size_match(function, "Expecting a square matrix; rows of ", name,
                   static_cast<std::int64_t>(A.rows()), "columns of ", name,
                   static_cast<std::int64_t>(A.cols()));
  const Eigen::Index k = A.rows();
  for (Eigen::Index m = 0; m + 1 < k; ++m) {
    for (Eigen::Index n = m + 1; n < k; ++n) {
      const double a_mn = A.coeff(m, n);
      const double a_nm = A.coeff(n, m);
      if (__builtin_expect(
              !(std::fabs(a_mn - a_nm) <= internal::symmetry_tolerance), 0)) {
        internal::throw_not_symmetric(function, name, m, n, a_mn, a_nm);
      }
    }
  }
}

}  // namespace math
}  // namespace vela

#endif
