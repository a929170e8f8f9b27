#ifndef VELA_LIB_VELA_MATH_FUN_DIAGONAL_LDLT_FACTOR_HPP
#define VELA_LIB_VELA_MATH_FUN_DIAGONAL_LDLT_FACTOR_HPP

#include <Eigen/Core>
#include <cstddef>
#include <vector>

namespace vela {
namespace math {

/**
 * The pivoted LDLT factorisation of a diagonal matrix, in O(n) storage,
 * reproducing to the last bit what Eigen's LDLT (symmetric pivoting on the
 * largest remaining diagonal entry, as LDLT_factor uses) computes for the
 * same matrix stored densely: the pivot order, the diagonal D, the outcome
 * of check_ldlt_factor with the entry it reports, and the solve, including
 * its pseudo-inverse treatment of pivots at or below the smallest normal
 * double and the NaN that the dense triangular solves spread from an
 * infinite right-hand side.
 *
 * It applies to a matrix whose off-diagonal entries are all +0 and whose
 * diagonal entries are each NaN or a non-negative number with a clear
 * sign bit, which is what a covariance built as diag(s .* s) is.
 * `applies_to` tells whether a diagonal has that form; for any other
 * matrix the dense factorisation must be used.
 *
 * Why it is exact. With such a matrix every strictly lower entry of L is
 * +0 (0 divided by a positive pivot, or left undivided after a zero or NaN
 * pivot), so each Schur update subtracts +0 from the next pivot, until a
 * pivot is infinite or NaN: from then on every later pivot is that pivot's
 * row product 0 * (pivot * 0), a NaN, unless the pivot's own entry is NaN,
 * which is kept (x86 returns the first NaN operand). The factorisation is
 * computed once, in O(n log n) for the pivot search and O(n) memory.
 */
class diagonal_ldlt_factor {
 public:
  /** True when diag(d), d of length n, has the form above. */
  static bool applies_to(const double* d, Eigen::Index n);

  /** The factorisation of diag(d), d of length n, of the form above. */
  diagonal_ldlt_factor(const double* d, Eigen::Index n);

  Eigen::Index rows() const noexcept { return n_; }

  /**
   * Whether check_ldlt_factor passes: the factorisation succeeded, its
   * sign is positive and every entry of D is > 0.
   */
  bool passes_check() const noexcept { return passes_check_; }

  /** The last entry of D, which a failed check reports. */
  double last_d() const noexcept { return D_.empty() ? 0.0 : D_.back(); }

  /** The diagonal as given, in its own order. */
  const std::vector<double>& diagonal() const noexcept { return d_; }

  /** D in pivot order. */
  const std::vector<double>& vector_d() const noexcept { return D_; }

  /**
   * x = A^-1 b, in place, for a factor that passes its check and a b of
   * length n whose entries are finite or infinite (never NaN), bit for bit
   * as the dense LDLT solve gives it but for the sign of zero entries,
   * which no caller of the density can observe.
   */
  void solve_in_place(double* b) const;

 private:
  void solve_with_infinities(double* b, bool divided = false) const;

  Eigen::Index n_;
  bool passes_check_;
  // The diagonal as given, with for each entry whether the solve divides
  // by it (|d| above the smallest normal double) or sets it to zero.
  std::vector<double> d_;
  std::vector<unsigned char> divides_;
  bool all_divide_;
  // Pivot order: perm_[k] is the index of the entry that is pivot k.
  std::vector<Eigen::Index> perm_;
  std::vector<double> D_;
};

}  // namespace math
}  // namespace vela

#endif
