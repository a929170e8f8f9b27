#include "vela/lib/vela_math/fun/diagonal_ldlt_factor.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace vela {
namespace math {

namespace {

/**
 * The pivot search of Eigen's LDLT on a diagonal that it permutes as it
 * goes: at step k the pivot is the first position of the largest |a[j]|,
 * j >= k, compared with a strict ">" from a[k] on, so that a NaN at
 * position k is kept and a NaN further on is never picked. Step k then
 * swaps positions k and p, and position k is never looked at again.
 *
 * A tournament tree over the positions holds, at each node, the winning
 * position of its range (the larger |a|, the lower position on a tie, NaN
 * and finished positions never winning), so each step costs O(log n)
 * instead of the O(n) scan, with the same pivot at every step.
 */
class pivot_search {
 public:
  explicit pivot_search(const std::vector<double>& a) : a_(a) {
    leaves_ = 1;
    while (leaves_ < static_cast<Eigen::Index>(a.size())) {
      leaves_ *= 2;
    }
    tree_.assign(static_cast<std::size_t>(2 * leaves_), none);
    for (Eigen::Index j = 0; j < static_cast<Eigen::Index>(a.size()); ++j) {
      if (!std::isnan(a[j])) {
        tree_[leaves_ + j] = j;
      }
    }
    for (Eigen::Index node = leaves_ - 1; node >= 1; --node) {
      tree_[node] = better(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  /** The pivot of step k; a[k] must not have been finished. */
  Eigen::Index pivot(Eigen::Index k) const {
    return std::isnan(a_[k]) ? k : tree_[1];
  }

  /** After a[k] and a[p] were swapped: position k is finished and
   * position p holds a new value. */
  void swapped(Eigen::Index k, Eigen::Index p) {
    set(k, none);
    if (p != k) {
      set(p, std::isnan(a_[p]) ? none : p);
    }
  }

 private:
  static constexpr Eigen::Index none = -1;

  // The left operand covers the lower positions, so a tie keeps it.
  Eigen::Index better(Eigen::Index left, Eigen::Index right) const {
    if (left == none) {
      return right;
    }
    if (right == none) {
      return left;
    }
    return std::fabs(a_[right]) > std::fabs(a_[left]) ? right : left;
  }

  void set(Eigen::Index position, Eigen::Index value) {
    Eigen::Index node = leaves_ + position;
    tree_[node] = value;
    for (node /= 2; node >= 1; node /= 2) {
      tree_[node] = better(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  const std::vector<double>& a_;
  Eigen::Index leaves_;
  std::vector<Eigen::Index> tree_;
};

}  // namespace

bool diagonal_ldlt_factor::applies_to(const double* d, Eigen::Index n) {
  for (Eigen::Index i = 0; i < n; ++i) {
    if (!std::isnan(d[i]) && (std::signbit(d[i]) || !(d[i] >= 0.0))) {
      return false;
    }
  }
  return true;
}

diagonal_ldlt_factor::diagonal_ldlt_factor(const double* d, Eigen::Index n)
    : n_(n), passes_check_(false), d_(d, d + n), divides_(n), perm_(n),
      D_(d, d + n) {
  const double tolerance = std::numeric_limits<double>::min();
  all_divide_ = true;
  for (Eigen::Index i = 0; i < n; ++i) {
    divides_[i] = std::fabs(d_[i]) > tolerance;
    all_divide_ = all_divide_ && divides_[i];
  }
  std::iota(perm_.begin(), perm_.end(), Eigen::Index{0});
  if (n == 0) {
    passes_check_ = true;
    return;
  }
  if (n == 1) {
    // One entry: no pivoting, and D is the entry itself.
    passes_check_ = D_[0] > 0.0;
    return;
  }

  // The pivot search looks at the diagonal as given (the left-looking
  // algorithm updates an entry only when it becomes the pivot), so it can
  // run on a copy that is permuted as Eigen permutes the matrix.
  std::vector<double>& a = D_;
  pivot_search search(a);
  const Eigen::Index p0 = search.pivot(0);
  std::swap(a[0], a[p0]);
  std::swap(perm_[0], perm_[p0]);
  search.swapped(0, p0);
  if (!(std::fabs(a[0]) > 0.0)) {
    // The largest entry is 0 or the first is NaN: Eigen stops at once with
    // D the diagonal as it stands (p0 is 0 here) and fails the check.
    return;
  }

  // Once a pivot is infinite or NaN, every later pivot becomes
  // a[k] - 0 * (pivot * 0): the same operations in the same order give the
  // same NaN bits.
  const double zero = 0.0;
  bool contaminated = !std::isfinite(a[0]);
  double source = a[0];
  for (Eigen::Index k = 1; k < n; ++k) {
    const Eigen::Index p = search.pivot(k);
    std::swap(a[k], a[p]);
    std::swap(perm_[k], perm_[p]);
    search.swapped(k, p);
    if (contaminated) {
      const double temp = source * zero;
      a[k] = a[k] - zero * temp;
    } else if (!std::isfinite(a[k])) {
      contaminated = true;
      source = a[k];
    }
  }

  // No entry is negative, so the sign is positive and a failed
  // factorisation always leaves a zero or NaN in D.
  passes_check_ = true;
  for (double v : D_) {
    passes_check_ = passes_check_ && v > 0.0;
  }
}

namespace {

// Whether every entry is finite, in one vectorised pass: x * 0 is NaN for
// an infinite or NaN x and a zero otherwise, so the sum is finite exactly
// when every x is.
bool all_finite(const Eigen::Map<Eigen::ArrayXd>& x) {
  return std::isfinite((x * 0.0).sum());
}

}  // namespace

void diagonal_ldlt_factor::solve_in_place(double* b) const {
  Eigen::Map<Eigen::ArrayXd> x(b, n_);
  if (!all_finite(x)) {
    solve_with_infinities(b);
    return;
  }
  // With L the identity, the triangular solves change no finite entry, so
  // only the division by D (or the pseudo-inverse's zero) remains, unless
  // a division overflows. When every entry divides, the divisions run as
  // one vector operation (IEEE division, so the same bits).
  if (all_divide_) {
    x /= Eigen::Map<const Eigen::ArrayXd>(d_.data(), n_);
  } else {
    for (Eigen::Index i = 0; i < n_; ++i) {
      b[i] = divides_[i] ? b[i] / d_[i] : 0.0;
    }
  }
  if (!all_finite(x)) {
    solve_with_infinities(b, true);
  }
}

/*
 * The dense solve, in pivot order, on an identity L whose strict lower part
 * is +0:
 *  - forward substitution: every entry after the first infinite one
 *    becomes NaN (it subtracts inf * 0);
 *  - division by D, or zero for a pivot at or below the smallest normal;
 *  - back substitution: every entry before the last non-finite one, g,
 *    becomes NaN (it subtracts 0 * x[g]).
 * Every NaN made here is the processor's default NaN, so which one wins
 * where several meet does not change a bit. With `divided`, b holds the
 * result of the first two steps on a finite right-hand side already.
 */
void diagonal_ldlt_factor::solve_with_infinities(double* b,
                                                 bool divided) const {
  std::vector<double> x(static_cast<std::size_t>(n_));
  for (Eigen::Index k = 0; k < n_; ++k) {
    x[k] = b[perm_[k]];
  }
  const double zero = 0.0;
  if (!divided) {
    Eigen::Index f = 0;
    while (f < n_ && std::isfinite(x[f])) {
      ++f;
    }
    if (f < n_) {
      const double made_nan = x[f] * zero;
      for (Eigen::Index k = f + 1; k < n_; ++k) {
        x[k] = x[k] - made_nan;
      }
    }
    for (Eigen::Index k = 0; k < n_; ++k) {
      x[k] = divides_[perm_[k]] ? x[k] / D_[k] : 0.0;
    }
  }
  Eigen::Index g = -1;
  for (Eigen::Index k = 0; k < n_; ++k) {
    if (!std::isfinite(x[k])) {
      g = k;
    }
  }
  if (g > 0) {
    const double spread = zero * x[g];
    for (Eigen::Index k = 0; k < g; ++k) {
      x[k] = x[k] - spread;
    }
  }
  for (Eigen::Index k = 0; k < n_; ++k) {
    b[perm_[k]] = x[k];
  }
}

}  // namespace math
}  // namespace vela
