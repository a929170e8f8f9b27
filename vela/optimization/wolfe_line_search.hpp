#ifndef VELA_OPTIMIZATION_WOLFE_LINE_SEARCH_HPP
#define VELA_OPTIMIZATION_WOLFE_LINE_SEARCH_HPP

// The strong-Wolfe line search of the quasi-Newton minimiser. From a point
// x0 along a descent direction p it finds a step alpha with
//   sufficient decrease  f(x0 + alpha p) <= f(x0) + c1 alpha (g0 . p),
//   curvature            |g(x0 + alpha p) . p| <= -c2 (g0 . p),
// by the two-phase method of Nocedal and Wright, Numerical Optimization,
// 2nd ed., Algorithms 3.5 and 3.6 (pp. 60-61): a bracketing phase that
// grows the step tenfold until an interval is known to hold an acceptable
// step, and a zoom phase that shrinks the interval by safeguarded cubic
// interpolation (the cubic of their eq. 3.59).
//
// The objective functor is called as func(x, f, g) and returns 0 when the
// evaluation succeeded (f and g then finite) and non-zero when it failed;
// every call is one counted evaluation.

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vela {
namespace optimization {

/**
 * The minimiser on [lo, hi] of the cubic c with c(0) = 0, c'(0) = df0,
 * c(x1) = f1 and c'(x1) = df1, among lo, hi and the stationary points of c
 * strictly inside (lo, hi). With
 *   A = (6 x1 (df0 + df1) - 12 f1) / x1^3,
 *   B = -(4 df0 + 2 df1) / x1 + 6 f1 / x1^2,
 * c(t) = df0 t + B t^2 / 2 + A t^3 / 6 and c'(t) = 0 at
 * t = -(B +- sqrt(B^2 - 2 A df0)) / A. A stationary point that is NaN or
 * infinite (negative radicand, or A = 0 when the data fit a quadratic)
 * never qualifies, so the result is then an end of the interval; ties
 * between the ends go to lo.
 */
template <typename Scalar>
Scalar CubicInterp(const Scalar& df0, const Scalar& x1, const Scalar& f1,
                   const Scalar& df1, const Scalar& loX, const Scalar& hiX) {
  const Scalar c3 = (-12 * f1 + 6 * x1 * (df0 + df1)) / (x1 * x1 * x1);
  const Scalar c2 = -(4 * df0 + 2 * df1) / x1 + 6 * f1 / (x1 * x1);
  const Scalar& c1 = df0;
  const auto cubic = [&](const Scalar& t) {
    return t * (c1 + t * (c2 / 2 + t * c3 / 6));
  };

  Scalar minX = loX;
  Scalar minF = cubic(loX);
  const Scalar hiF = cubic(hiX);
  if (hiF < minF) {
    minX = hiX;
    minF = hiF;
  }

  const Scalar s = std::sqrt(c2 * c2 - 2 * c1 * c3);
  const Scalar t1 = -(s + c2) / c3;
  const Scalar t2 = -(c2 - s) / c3;
  for (const Scalar& t : {t1, t2}) {
    if (loX < t && t < hiX) {
      const Scalar ft = cubic(t);
      if (ft < minF) {
        minX = t;
        minF = ft;
      }
    }
  }
  return minX;
}

namespace internal {

/**
 * True when the bracket [a, b] holds no more than a few doubles: its width
 * is at most 4 units in the last place of its larger end. Interpolation
 * and bisection can no longer produce a step different from both ends, so
 * the zoom phase would repeat one trial forever. A bracket at 0 is caught
 * by the absolute width test of the zoom phase.
 */
template <typename Scalar>
bool bracket_exhausted(const Scalar& a, const Scalar& b) {
  const Scalar scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= 4 * std::numeric_limits<Scalar>::epsilon() * scale;
}

/** The zoom phase's limit on trial steps. Ordinary searches end within a
    few tens of trials: every fifth trial bisects, so after 100 the bracket
    has shrunk by at least 2^-20 and, below that, by 1% per trial. */
constexpr int max_zoom_trials = 100;

}  // namespace internal

/**
 * The zoom phase (Nocedal and Wright, Algorithm 3.6): shrinks the bracket
 * between the low end (the best step so far, where sufficient decrease
 * holds) and the high end until a trial step meets both strong Wolfe
 * conditions. Trial k is the minimiser of the cubic through the two ends'
 * values and slopes, replaced by the midpoint when it is not finite or
 * lies within 1% of the bracket width of an end; every fifth trial
 * bisects.
 *
 * Besides the bracket width min_range, the search also gives up when a
 * trial step equals an end of the bracket or its predecessor, when the
 * bracket holds only a few doubles, or after 100 trials: in floating point
 * the bracket can stop shrinking before it is narrower than min_range.
 *
 * @param c1dp c1 (g0 . p), computed once by the caller
 * @param c2dp c2 (g0 . p)
 * @return 0 when alpha, x1, func1 and gradx1 hold an accepted step and its
 *   point; 1 when the search failed (alpha then holds the last trial step)
 */
template <typename FunctorType, typename Scalar, typename XType>
int WolfLSZoom(Scalar& alpha, XType& newX, Scalar& newF, XType& newDF,
               FunctorType& func, const XType& x, const Scalar& f,
               const Scalar& c1dp, const Scalar& c2dp, const XType& p,
               Scalar alo, Scalar aloF, Scalar aloDp, Scalar ahi, Scalar ahiF,
               Scalar ahiDp, const Scalar& min_range) {
  // k numbers the iterations and sets which of them bisect; trials counts
  // every evaluation, the retries after failed ones included, against the
  // limit. Retries must not shift the bisection schedule.
  int trials = 0;
  for (int k = 1;; ++k) {
    if (std::fabs(alo - ahi) < min_range
        || internal::bracket_exhausted(alo, ahi)
        || trials >= internal::max_zoom_trials)
      return 1;

    const Scalar width = std::fabs(alo - ahi);
    const Scalar midpoint = (alo + ahi) / 2;
    Scalar d1;
    if (k % 5 != 0) {
      // The minimiser of the cubic through both ends (Nocedal and Wright,
      // eq. 3.59), kept 1% of the width away from either end.
      const Scalar e1 = aloDp + ahiDp - 3 * (aloF - ahiF) / (alo - ahi);
      Scalar e2 = std::sqrt(e1 * e1 - aloDp * ahiDp);
      if (ahi < alo)
        e2 = -e2;
      d1 = ahi - (ahi - alo) * (ahiDp + e2 - e1) / (ahiDp - aloDp + 2 * e2);
      if (!std::isfinite(d1) || d1 < std::min(alo, ahi) + 0.01 * width
          || d1 > std::max(alo, ahi) - 0.01 * width)
        d1 = midpoint;
    } else {
      d1 = midpoint;
    }
    alpha = d1;
    if (d1 == alo || d1 == ahi)
      return 1;

    newX = x + d1 * p;
    // A failed evaluation pulls the step halfway towards the smaller end
    // of the bracket, which is known to be evaluable.
    const Scalar mid = std::min(alo, ahi);
    ++trials;
    while (func(newX, newF, newDF)) {
      const Scalar previous = d1;
      d1 = (d1 + mid) / 2;
      alpha = d1;
      if (std::fabs(mid - d1) < min_range || d1 == previous || d1 == mid)
        return 1;
      if (trials >= internal::max_zoom_trials)
        return 1;
      newX = x + d1 * p;
      ++trials;
    }

    const Scalar newDp = newDF.dot(p);
    if (newF > (f + alpha * c1dp) || newF >= aloF) {
      ahi = d1;
      ahiF = newF;
      ahiDp = newDp;
    } else {
      if (std::fabs(newDp) <= -c2dp)
        return 0;
      if (newDp * (ahi - alo) >= 0) {
        ahi = alo;
        ahiF = aloF;
        ahiDp = aloDp;
      }
      alo = d1;
      aloF = newF;
      aloDp = newDp;
    }
  }
}

/**
 * Finds a step satisfying the strong Wolfe conditions along p from x0
 * (Nocedal and Wright, Algorithm 3.5). The trial step starts at alpha and
 * grows tenfold while the objective keeps decreasing with a negative
 * slope; a bracket, once found, is handed to the zoom phase. A failed
 * evaluation pulls the trial step halfway back towards the last good step
 * (min_alpha before the first enlargement). Before the first enlargement
 * the start point's value and slope stand for the tiny step min_alpha.
 *
 * @param alpha in: first trial step; out: the accepted step, unchanged
 *   when the bracketing phase fails
 * @param x1, f1, gradx1 out: the point last evaluated with its value and
 *   gradient (the accepted point on success)
 * @param max_iterations limit on step enlargements (<= 0 fails at once)
 * @param max_restarts limit on consecutive reductions after failed
 *   evaluations
 * @return 0 on success, 1 otherwise
 */
template <typename FunctorType, typename Scalar, typename XType>
int WolfeLineSearch(FunctorType& func, Scalar& alpha, XType& x1, Scalar& f1,
                    XType& gradx1, const XType& p, const XType& x0,
                    const Scalar& f0, const XType& gradx0, const Scalar& c1,
                    const Scalar& c2, const Scalar& min_alpha,
                    const Scalar& max_iterations, const Scalar& max_restarts) {
  const Scalar dp0 = gradx0.dot(p);
  const Scalar c1dp = c1 * dp0;
  const Scalar c2dp = c2 * dp0;
  // The smallest bracket worth searching.
  const Scalar min_range = 1e-16;

  Scalar alpha0 = min_alpha;
  Scalar alpha1 = alpha;
  Scalar prevF = f0;
  Scalar prevDp = dp0;
  int nits = 0;
  int ret = 0;
  while (true) {
    if (static_cast<Scalar>(nits) >= max_iterations) {
      ret = 1;
      break;
    }

    x1 = x0 + alpha1 * p;
    if (func(x1, f1, gradx1)) {
      if (static_cast<Scalar>(ret) >= max_restarts) {
        ret = 1;
        break;
      }
      alpha1 = 0.5 * (alpha0 + alpha1);
      ++ret;
      continue;
    }
    ret = 0;

    const Scalar newDp = gradx1.dot(p);
    if ((f1 > f0 + alpha1 * c1dp) || (f1 >= prevF && nits > 0)) {
      ret = WolfLSZoom(alpha, x1, f1, gradx1, func, x0, f0, c1dp, c2dp, p,
                       alpha0, prevF, prevDp, alpha1, f1, newDp, min_range);
      break;
    }
    if (std::fabs(newDp) <= -c2dp) {
      alpha = alpha1;
      break;
    }
    if (newDp >= 0) {
      ret = WolfLSZoom(alpha, x1, f1, gradx1, func, x0, f0, c1dp, c2dp, p,
                       alpha1, f1, newDp, alpha0, prevF, prevDp, min_range);
      break;
    }

    alpha0 = alpha1;
    prevF = f1;
    prevDp = newDp;
    alpha1 *= 10.0;
    ++nits;
  }
  return ret;
}

}  // namespace optimization
}  // namespace vela

#endif
