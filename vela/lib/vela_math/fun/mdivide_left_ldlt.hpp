#ifndef VELA_LIB_VELA_MATH_FUN_MDIVIDE_LEFT_LDLT_HPP
#define VELA_LIB_VELA_MATH_FUN_MDIVIDE_LEFT_LDLT_HPP

#include "vela/lib/vela_math/fun/LDLT_factor.hpp"
#include <Eigen/Core>

namespace vela {
namespace math {

/**
 * Solves A x = b with the factorisation of A: permute b, forward
 * substitution with L, division by D, back substitution with L^T, inverse
 * permutation. An empty b gives an empty x.
 */
template <typename MatrixT, typename Derived>
inline Eigen::VectorXd mdivide_left_ldlt(const LDLT_factor<MatrixT>& A,
                                         const Eigen::MatrixBase<Derived>& b) {
  if (b.size() == 0) {
    return Eigen::VectorXd();
  }
  return A.ldlt().solve(b);
}

}  // namespace math
}  // namespace vela

#endif
