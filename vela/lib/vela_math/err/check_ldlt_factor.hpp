#ifndef VELA_LIB_VELA_MATH_ERR_CHECK_LDLT_FACTOR_HPP
#define VELA_LIB_VELA_MATH_ERR_CHECK_LDLT_FACTOR_HPP

#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include "vela/lib/vela_math/fun/LDLT_factor.hpp"
#include <Eigen/Core>
#include <string_view>

namespace vela {
namespace math {
namespace internal {

[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throw_bad_ldlt(
    std::string_view function, std::string_view name, double last_d) {
  // Two blanks after the first full stop: the message is matched verbatim
  // by users' scripts.
  throw_domain_error(function, name, last_d,
                     "is not positive definite.  last conditional variance is ",
                     ".");
}

}  // namespace internal

/**
 * Throws std::domain_error unless the factorisation succeeded, reports a
 * positive (semi-definite or zero) sign and every entry of D is > 0.
 * The message reports the last entry of D. An empty factor passes.
 */
template <typename MatrixT>
inline void check_ldlt_factor(std::string_view function, std::string_view name,
                              const LDLT_factor<MatrixT>& A) {
  const auto& ldlt = A.ldlt();
  if (ldlt.rows() == 0) {
    return;
  }
  const auto d = ldlt.vectorD();
  if (__builtin_expect(ldlt.info() != Eigen::Success || !ldlt.isPositive()
                           || !(d.array() > 0.0).all(),
                       0)) {
    internal::throw_bad_ldlt(function, name, d.coeff(d.size() - 1));
  }
}

}  // namespace math
}  // namespace vela

#endif
