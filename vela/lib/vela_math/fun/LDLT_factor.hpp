#ifndef VELA_LIB_VELA_MATH_FUN_LDLT_FACTOR_HPP
#define VELA_LIB_VELA_MATH_FUN_LDLT_FACTOR_HPP

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <type_traits>

namespace vela {
namespace math {

/**
 * The pivoted LDLT factorisation P^T L D L^T P of a symmetric matrix of
 * doubles, computed once from its lower triangle and shared by the
 * positive-definiteness check, the log determinant and the solves of one
 * density evaluation. The factorisation object keeps its own factorised
 * copy of the matrix; no second copy is made.
 */
template <typename MatrixT>
class LDLT_factor {
  static_assert(std::is_same<typename MatrixT::Scalar, double>::value,
                "LDLT_factor holds a matrix of double");

 public:
  using matrix_type = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

  template <typename Derived>
  explicit LDLT_factor(const Eigen::MatrixBase<Derived>& A) : ldlt_(A) {}

  const Eigen::LDLT<matrix_type>& ldlt() const noexcept { return ldlt_; }
  Eigen::Index rows() const noexcept { return ldlt_.rows(); }

 private:
  Eigen::LDLT<matrix_type> ldlt_;
};

/** The factor of A, with the matrix type deduced. */
template <typename Derived>
inline LDLT_factor<Eigen::MatrixXd> make_ldlt_factor(
    const Eigen::MatrixBase<Derived>& A) {
  return LDLT_factor<Eigen::MatrixXd>(A);
}

}  // namespace math
}  // namespace vela

#endif
