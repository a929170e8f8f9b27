#ifndef VELA_MCMC_FUSED_PASSES_HPP
#define VELA_MCMC_FUSED_PASSES_HPP

#include <Eigen/Dense>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vela {
namespace mcmc {
namespace internal {

/**
 * Element-wise passes of the leapfrog step and the tree that write two
 * vectors at once, which an Eigen expression cannot. Each element gets
 * exactly the operations of the separate assignments they replace, in the
 * same order, so the results are the same bit for bit; the two-lane SSE2
 * form (part of every x86-64 processor) rounds each lane as the scalar
 * instruction does, and is written out because -O2 leaves such loops
 * scalar. Output pointers may equal input pointers of the same index; no
 * other overlap is allowed.
 */

namespace lanes2 {

/**
 * pt = pf - h_p gf, then qt = qf + h_q (m o pt), or qf + h_q pt when m is
 * null.
 */
inline void kick_drift(Eigen::Index n, const double* qf, const double* pf,
                       const double* gf, const double* m, double* qt,
                       double* pt, double h_p, double h_q) {
  Eigen::Index i = 0;
#if defined(__SSE2__)
  const __m128d hp = _mm_set1_pd(h_p);
  const __m128d hq = _mm_set1_pd(h_q);
  for (; i + 2 <= n; i += 2) {
    const __m128d p
        = _mm_sub_pd(_mm_loadu_pd(pf + i), _mm_mul_pd(hp, _mm_loadu_pd(gf + i)));
    _mm_storeu_pd(pt + i, p);
    const __m128d v = m ? _mm_mul_pd(_mm_loadu_pd(m + i), p) : p;
    _mm_storeu_pd(qt + i, _mm_add_pd(_mm_loadu_pd(qf + i), _mm_mul_pd(hq, v)));
  }
#endif
  for (; i < n; ++i) {
    const double p = pf[i] - h_p * gf[i];
    pt[i] = p;
    qt[i] = qf[i] + h_q * (m ? m[i] * p : p);
  }
}

}  // namespace lanes2

/** v = m o p (or v = p when m is null) and c = p. */
inline void velocity_copy(Eigen::Index n, const double* m, const double* p,
                          double* v, double* c) {
  Eigen::Index i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= n; i += 2) {
    const __m128d pi = _mm_loadu_pd(p + i);
    _mm_storeu_pd(c + i, pi);
    _mm_storeu_pd(v + i, m ? _mm_mul_pd(_mm_loadu_pd(m + i), pi) : pi);
  }
#endif
  for (; i < n; ++i) {
    c[i] = p[i];
    v[i] = m ? m[i] * p[i] : p[i];
  }
}

/** g = -g, then p = p - h g. */
inline void negate_kick(Eigen::Index n, double* g, double* p, double h) {
  Eigen::Index i = 0;
#if defined(__SSE2__)
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d hh = _mm_set1_pd(h);
  for (; i + 2 <= n; i += 2) {
    const __m128d gi = _mm_xor_pd(_mm_loadu_pd(g + i), sign);
    _mm_storeu_pd(g + i, gi);
    _mm_storeu_pd(p + i, _mm_sub_pd(_mm_loadu_pd(p + i), _mm_mul_pd(hh, gi)));
  }
#endif
  for (; i < n; ++i) {
    g[i] = -g[i];
    p[i] -= h * g[i];
  }
}

/**
 * negate_kick, returning the sum over the new momenta of p_i (m_i p_i), or
 * of p_i p_i when m is null: twice the kinetic energy, summed in exactly
 * the order of Eigen's p.dot(m.cwiseProduct(p)) and p.squaredNorm() (see
 * dot_pair), so that the step's energy needs no pass of its own.
 */
inline double negate_kick_square_sum(Eigen::Index n, double* g, double* p,
                                     const double* m, double h) {
  if (n == 0) return 0;
#if defined(__SSE2__)
  const Eigen::Index end4 = (n / 4) * 4;
  const Eigen::Index end2 = (n / 2) * 2;
  if (end2 > 0) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d hh = _mm_set1_pd(h);
    // Kicks the pair at i and returns its two terms.
    auto kick2 = [&](Eigen::Index i) {
      const __m128d gi = _mm_xor_pd(_mm_loadu_pd(g + i), sign);
      _mm_storeu_pd(g + i, gi);
      const __m128d pi
          = _mm_sub_pd(_mm_loadu_pd(p + i), _mm_mul_pd(hh, gi));
      _mm_storeu_pd(p + i, pi);
      return _mm_mul_pd(pi, m ? _mm_mul_pd(_mm_loadu_pd(m + i), pi) : pi);
    };
    __m128d acc0 = kick2(0);
    if (end2 > 2) {
      __m128d acc1 = kick2(2);
      for (Eigen::Index i = 4; i < end4; i += 4) {
        acc0 = _mm_add_pd(acc0, kick2(i));
        acc1 = _mm_add_pd(acc1, kick2(i + 2));
      }
      acc0 = _mm_add_pd(acc0, acc1);
      if (end2 > end4) acc0 = _mm_add_pd(acc0, kick2(end4));
    }
    double s = _mm_cvtsd_f64(_mm_add_sd(acc0, _mm_unpackhi_pd(acc0, acc0)));
    for (Eigen::Index i = end2; i < n; ++i) {
      g[i] = -g[i];
      p[i] -= h * g[i];
      s = s + p[i] * (m ? m[i] * p[i] : p[i]);
    }
    return s;
  }
#endif
  double s = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    g[i] = -g[i];
    p[i] -= h * g[i];
    const double e = p[i] * (m ? m[i] * p[i] : p[i]);
    s = i == 0 ? e : s + e;
  }
  return s;
}

/**
 * s = x + y, then t = t + s, or t = 0 + s when t_is_zero (t holds zeros
 * and is not read: a negative zero of s becomes +0 exactly as when added to
 * cleared storage).
 */
inline void sum_and_add(Eigen::Index n, const double* x, const double* y,
                        double* s, double* t, bool t_is_zero) {
  Eigen::Index i = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  for (; i + 2 <= n; i += 2) {
    const __m128d si = _mm_add_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i));
    _mm_storeu_pd(s + i, si);
    const __m128d ti = t_is_zero ? zero : _mm_loadu_pd(t + i);
    _mm_storeu_pd(t + i, _mm_add_pd(ti, si));
  }
#endif
  for (; i < n; ++i) {
    s[i] = x[i] + y[i];
    t[i] = (t_is_zero ? 0.0 : t[i]) + s[i];
  }
}

/**
 * da = a . r and db = b . r in one pass over r, each summed in exactly the
 * order of Eigen's dot product of plain vectors (Eigen 3.4, SSE2): two
 * two-lane partial sums over blocks of four, merged, then an odd pair, the
 * two lanes, and the last odd element; without SSE2, left to right. A dot
 * product is a chain of dependent additions, so the two chains side by
 * side take about the time of one.
 */
inline void dot_pair(Eigen::Index n, const double* a, const double* b,
                     const double* r, double& da, double& db) {
  if (n == 0) {
    da = 0;
    db = 0;
    return;
  }
#if defined(__SSE2__)
  const Eigen::Index end4 = (n / 4) * 4;
  const Eigen::Index end2 = (n / 2) * 2;
  if (end2 > 0) {
    __m128d ra0 = _mm_mul_pd(_mm_loadu_pd(a), _mm_loadu_pd(r));
    __m128d rb0 = _mm_mul_pd(_mm_loadu_pd(b), _mm_loadu_pd(r));
    if (end2 > 2) {
      __m128d ra1 = _mm_mul_pd(_mm_loadu_pd(a + 2), _mm_loadu_pd(r + 2));
      __m128d rb1 = _mm_mul_pd(_mm_loadu_pd(b + 2), _mm_loadu_pd(r + 2));
      for (Eigen::Index i = 4; i < end4; i += 4) {
        const __m128d r0 = _mm_loadu_pd(r + i);
        const __m128d r1 = _mm_loadu_pd(r + i + 2);
        ra0 = _mm_add_pd(ra0, _mm_mul_pd(_mm_loadu_pd(a + i), r0));
        ra1 = _mm_add_pd(ra1, _mm_mul_pd(_mm_loadu_pd(a + i + 2), r1));
        rb0 = _mm_add_pd(rb0, _mm_mul_pd(_mm_loadu_pd(b + i), r0));
        rb1 = _mm_add_pd(rb1, _mm_mul_pd(_mm_loadu_pd(b + i + 2), r1));
      }
      ra0 = _mm_add_pd(ra0, ra1);
      rb0 = _mm_add_pd(rb0, rb1);
      if (end2 > end4) {
        const __m128d r0 = _mm_loadu_pd(r + end4);
        ra0 = _mm_add_pd(ra0, _mm_mul_pd(_mm_loadu_pd(a + end4), r0));
        rb0 = _mm_add_pd(rb0, _mm_mul_pd(_mm_loadu_pd(b + end4), r0));
      }
    }
    da = _mm_cvtsd_f64(_mm_add_sd(ra0, _mm_unpackhi_pd(ra0, ra0)));
    db = _mm_cvtsd_f64(_mm_add_sd(rb0, _mm_unpackhi_pd(rb0, rb0)));
    for (Eigen::Index i = end2; i < n; ++i) {
      da = da + a[i] * r[i];
      db = db + b[i] * r[i];
    }
    return;
  }
#endif
  da = a[0] * r[0];
  db = b[0] * r[0];
  for (Eigen::Index i = 1; i < n; ++i) {
    da = da + a[i] * r[i];
    db = db + b[i] * r[i];
  }
}

/**
 * K sums over i < n of the terms that `pair(i, t)` (two lanes per sum, for
 * elements i and i + 1) and `single(i, t)` (one element) put in t[k], each
 * added up in exactly the order of Eigen's dot product (see dot_pair). The
 * callbacks may also store values of their elements: each element is
 * visited once, by one of the two.
 */
#if defined(__GNUC__)
#define VELA_FUSED_INLINE __attribute__((always_inline))
#else
#define VELA_FUSED_INLINE
#endif

template <int K, class Pair, class Single>
inline VELA_FUSED_INLINE void blocked_sums(Eigen::Index n, Pair pair, Single single,
                         double* out) {
  if (n == 0) {
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = 0;
    return;
  }
#if defined(__SSE2__)
  const Eigen::Index end4 = (n / 4) * 4;
  const Eigen::Index end2 = (n / 2) * 2;
  if (end2 > 0) {
    __m128d a0[K], a1[K], t[K];
    pair(0, a0);
    if (end2 > 2) {
      pair(2, a1);
      for (Eigen::Index i = 4; i < end4; i += 4) {
        pair(i, t);
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = _mm_add_pd(a0[k], t[k]);
        pair(i + 2, t);
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a1[k] = _mm_add_pd(a1[k], t[k]);
      }
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = _mm_add_pd(a0[k], a1[k]);
      if (end2 > end4) {
        pair(end4, t);
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = _mm_add_pd(a0[k], t[k]);
      }
    }
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k)
      out[k] = _mm_cvtsd_f64(_mm_add_sd(a0[k], _mm_unpackhi_pd(a0[k], a0[k])));
    double e[K];
    for (Eigen::Index i = end2; i < n; ++i) {
      single(i, e);
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = out[k] + e[k];
    }
    return;
  }
#endif
  single(0, out);
  double e[K];
  for (Eigen::Index i = 1; i < n; ++i) {
    single(i, e);
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = out[k] + e[k];
  }
}

/**
 * The closing kick of one element of a leaf: g = -g, p = p - h g, then
 * v = m o p (p when m is null) and c = p (skipped when c is null); returns
 * the new p.
 */
inline VELA_FUSED_INLINE double kick_element(Eigen::Index i, double* g,
                                             double* p, const double* m,
                                             double h, double* v, double* c) {
  g[i] = -g[i];
  p[i] -= h * g[i];
  v[i] = m ? m[i] * p[i] : p[i];
  if (c) c[i] = p[i];
  return p[i];
}

/**
 * One element of kick_velocity_pair: its closing kick, its part of the
 * subtree's sum added to total, and its terms of the three products.
 */
inline VELA_FUSED_INLINE void kick_velocity_pair_element(
    Eigen::Index i, double* g, double* p, const double* m, double h, double* v,
    double* c, const double* p1, const double* v1, double* total,
    bool total_is_zero, double* t) {
  const double pi = kick_element(i, g, p, m, h, v, c);
  const double si = p1[i] + pi;
  total[i] = (total_is_zero ? 0.0 : total[i]) + si;
  t[0] = pi * v[i];
  t[1] = v[i] * si;
  t[2] = v1[i] * si;
}

#if defined(__SSE2__)
/** kick_element for elements i and i + 1; the new velocity goes to vi. */
inline VELA_FUSED_INLINE __m128d kick_lanes(Eigen::Index i, double* g,
                                            double* p, const double* m,
                                            __m128d hh, double* v, double* c,
                                            __m128d& vi) {
  const __m128d gi = _mm_xor_pd(_mm_loadu_pd(g + i), _mm_set1_pd(-0.0));
  _mm_storeu_pd(g + i, gi);
  const __m128d pi = _mm_sub_pd(_mm_loadu_pd(p + i), _mm_mul_pd(hh, gi));
  _mm_storeu_pd(p + i, pi);
  vi = m ? _mm_mul_pd(_mm_loadu_pd(m + i), pi) : pi;
  _mm_storeu_pd(v + i, vi);
  if (c) _mm_storeu_pd(c + i, pi);
  return pi;
}
#endif

namespace lanes2 {

/**
 * The closing kick of a leaf with the leaf's bookkeeping: g = -g,
 * p = p - h g, then v = m o p (p when m is null) and c = p (skipped when c
 * is null). Returns the sum of p_i v_i, twice the kinetic energy, in the
 * order of Eigen's p.dot(m.cwiseProduct(p)) (or p.squaredNorm()).
 */
inline double kick_velocity_square_sum(Eigen::Index n, double* g, double* p,
                                       const double* m, double h, double* v,
                                       double* c) {
  double out[1];
#if defined(__SSE2__)
  const __m128d hh = _mm_set1_pd(h);
#endif
  blocked_sums<1>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
#if defined(__SSE2__)
        __m128d vi;
        const __m128d pi = kick_lanes(i, g, p, m, hh, v, c, vi);
        t[0] = _mm_mul_pd(pi, vi);
#endif
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        const double pi = kick_element(i, g, p, m, h, v, c);
        t[0] = pi * v[i];
      },
      out);
  return out[0];
}

}  // namespace lanes2

namespace lanes2 {

/**
 * kick_velocity_square_sum for the second leaf of a two-leaf subtree,
 * with the subtree's momentum sum s = p1 + p (p1 the first leaf's
 * momentum) added to total (total = total + s, or 0 + s when total_is_zero,
 * without reading total) and the two products of its U-turn check:
 * out[0] = the square sum, out[1] = v . s, out[2] = v1 . s (v1 the first
 * leaf's velocity), each in the order of Eigen's dot product.
 */
inline void kick_velocity_pair(Eigen::Index n, double* g, double* p,
                               const double* m, double h, double* v,
                               double* c, const double* p1, const double* v1,
                               double* total, bool total_is_zero,
                               double* out) {
#if defined(__SSE2__)
  const __m128d hh = _mm_set1_pd(h);
  const __m128d zero = _mm_setzero_pd();
#endif
  blocked_sums<3>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
#if defined(__SSE2__)
        __m128d vi;
        const __m128d pi = kick_lanes(i, g, p, m, hh, v, c, vi);
        const __m128d si = _mm_add_pd(_mm_loadu_pd(p1 + i), pi);
        const __m128d ti = total_is_zero ? zero : _mm_loadu_pd(total + i);
        _mm_storeu_pd(total + i, _mm_add_pd(ti, si));
        t[0] = _mm_mul_pd(pi, vi);
        t[1] = _mm_mul_pd(vi, si);
        t[2] = _mm_mul_pd(_mm_loadu_pd(v1 + i), si);
#endif
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        kick_velocity_pair_element(i, g, p, m, h, v, c, p1, v1, total,
                                   total_is_zero, t);
      },
      out);
}

}  // namespace lanes2

/**
 * The velocity v1 = m o p (p when m is null) and copies of it and of p at
 * the start of a trajectory: v2 = v1, c1 = c2 = c3 = p. Returns the sum of
 * p_i v_i in the order of Eigen's p.dot(m.cwiseProduct(p)).
 */
inline double velocity_copies_square_sum(Eigen::Index n, const double* p,
                                         const double* m, double* v1,
                                         double* v2, double* c1, double* c2,
                                         double* c3) {
  double out[1];
  blocked_sums<1>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
#if defined(__SSE2__)
        const __m128d pi = _mm_loadu_pd(p + i);
        const __m128d vi = m ? _mm_mul_pd(_mm_loadu_pd(m + i), pi) : pi;
        _mm_storeu_pd(v1 + i, vi);
        _mm_storeu_pd(v2 + i, vi);
        _mm_storeu_pd(c1 + i, pi);
        _mm_storeu_pd(c2 + i, pi);
        _mm_storeu_pd(c3 + i, pi);
        t[0] = _mm_mul_pd(pi, vi);
#endif
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        const double vi = m ? m[i] * p[i] : p[i];
        v1[i] = vi;
        v2[i] = vi;
        c1[i] = p[i];
        c2[i] = p[i];
        c3[i] = p[i];
        t[0] = p[i] * vi;
      },
      out);
  return out[0];
}

/** What merge_criteria does with the merged momentum sum s. */
enum class sum_into { store, add, add_to_zero };

/** One element of merge_criteria: its merged sum and its six terms. */
inline VELA_FUSED_INLINE void merge_element(
    Eigen::Index i, const double* r1, const double* r2, const double* e1,
    const double* e2, const double* v_beg, const double* v_end,
    const double* v_fb, const double* v_ie, double* total, sum_into mode,
    double* t) {
  // Everything is read before total is written, as the lane forms do, so
  // that total may be r1 or r2.
  const double a = r1[i], b = r2[i];
  const double x1 = a + e1[i];
  const double x2 = b + e2[i];
  const double s = a + b;
  if (mode == sum_into::store)
    total[i] = s;
  else if (mode == sum_into::add)
    total[i] = total[i] + s;
  else
    total[i] = 0.0 + s;
  t[0] = v_end[i] * s;
  t[1] = v_beg[i] * s;
  t[2] = v_fb[i] * x1;
  t[3] = v_beg[i] * x1;
  t[4] = v_end[i] * x2;
  t[5] = v_ie[i] * x2;
}

namespace lanes2 {

/**
 * The merge of two halves of a trajectory, with momentum sums r1 (first
 * half) and r2 (second half), and the products of its three U-turn checks
 * in one pass. s = r1 + r2 goes to total (total = s, total + s, or 0 + s
 * without reading total). With v_beg, v_end the velocities at the outer
 * ends, v_fb at the first state of the second half and v_ie at the last
 * state of the first half, e1 the momentum of the first state of the
 * second half and e2 that of the last state of the first half:
 * out[0] = v_end . s, out[1] = v_beg . s, out[2] = v_fb . (r1 + e1),
 * out[3] = v_beg . (r1 + e1), out[4] = v_end . (r2 + e2),
 * out[5] = v_ie . (r2 + e2), each in the order of Eigen's dot product of
 * the stored sums.
 */
inline void merge_criteria(Eigen::Index n, const double* r1, const double* r2,
                           const double* e1, const double* e2,
                           const double* v_beg, const double* v_end,
                           const double* v_fb, const double* v_ie,
                           double* total, sum_into mode, double* out) {
  blocked_sums<6>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
#if defined(__SSE2__)
        const __m128d a = _mm_loadu_pd(r1 + i);
        const __m128d b = _mm_loadu_pd(r2 + i);
        const __m128d s = _mm_add_pd(a, b);
        if (mode == sum_into::store)
          _mm_storeu_pd(total + i, s);
        else if (mode == sum_into::add)
          _mm_storeu_pd(total + i, _mm_add_pd(_mm_loadu_pd(total + i), s));
        else
          _mm_storeu_pd(total + i, _mm_add_pd(_mm_setzero_pd(), s));
        const __m128d x1 = _mm_add_pd(a, _mm_loadu_pd(e1 + i));
        const __m128d x2 = _mm_add_pd(b, _mm_loadu_pd(e2 + i));
        const __m128d vb = _mm_loadu_pd(v_beg + i);
        const __m128d ve = _mm_loadu_pd(v_end + i);
        t[0] = _mm_mul_pd(ve, s);
        t[1] = _mm_mul_pd(vb, s);
        t[2] = _mm_mul_pd(_mm_loadu_pd(v_fb + i), x1);
        t[3] = _mm_mul_pd(vb, x1);
        t[4] = _mm_mul_pd(ve, x2);
        t[5] = _mm_mul_pd(_mm_loadu_pd(v_ie + i), x2);
#endif
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        merge_element(i, r1, r2, e1, e2, v_beg, v_end, v_fb, v_ie, total,
                      mode, t);
      },
      out);
}

}  // namespace lanes2

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELA_FUSED_LANES4 1
#endif

#if defined(VELA_FUSED_LANES4)
// The same passes four elements at a time, for processors with AVX; only
// the functions in this region may use it, and they are called only where
// the processor has it (see `lanes4_usable`). The operations are those of
// the two-lane form: a 256-bit sum holds in its low half the two-lane
// form's first partial sum and in its high half the second, which that
// form adds in turn every four elements, so every addition is the same
// one in the same order. The build's -ffp-contract=off keeps every product
// and sum two roundings here too. Each entry point clears the upper halves
// of the registers before it returns (which GCC does by itself only when
// optimising), so that the two-lane code after it pays no transition.
#pragma GCC push_options
#pragma GCC target("avx")
namespace lanes4 {

// Loads and stores of four elements, or of the two at the start of p
// with the two upper lanes zero (Pair).
template <bool Pair>
inline VELA_FUSED_INLINE __m256d load(const double* p) {
  if constexpr (Pair)
    return _mm256_insertf128_pd(_mm256_setzero_pd(), _mm_loadu_pd(p), 0);
  else
    return _mm256_loadu_pd(p);
}

template <bool Pair>
inline VELA_FUSED_INLINE void store(double* p, __m256d x) {
  if constexpr (Pair)
    _mm_storeu_pd(p, _mm256_castpd256_pd128(x));
  else
    _mm256_storeu_pd(p, x);
}

/**
 * blocked_sums four elements a step: `quad(i, t, pair)` puts in t[k] the
 * terms of elements i to i + 3, or, when `pair` is true, of i and i + 1
 * only, in the low half.
 */
template <int K, class Quad, class Single>
inline VELA_FUSED_INLINE void blocked_sums(Eigen::Index n, Quad quad,
                                           Single single, double* out) {
  if (n == 0) {
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = 0;
    return;
  }
  const Eigen::Index end4 = (n / 4) * 4;
  const Eigen::Index end2 = (n / 2) * 2;
  if (end2 > 0) {
    __m128d a0[K];
    __m256d t[K];
    if (end2 > 2) {
      __m256d a[K];
      quad(0, a, std::false_type{});
      for (Eigen::Index i = 4; i < end4; i += 4) {
        quad(i, t, std::false_type{});
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a[k] = _mm256_add_pd(a[k], t[k]);
      }
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k]
          = _mm_add_pd(_mm256_castpd256_pd128(a[k]), _mm256_extractf128_pd(a[k], 1));
      if (end2 > end4) {
        quad(end4, t, std::true_type{});
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k]
            = _mm_add_pd(a0[k], _mm256_castpd256_pd128(t[k]));
      }
    } else {
      quad(0, t, std::true_type{});
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = _mm256_castpd256_pd128(t[k]);
    }
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k)
      out[k] = _mm_cvtsd_f64(_mm_add_sd(a0[k], _mm_unpackhi_pd(a0[k], a0[k])));
    double e[K];
    for (Eigen::Index i = end2; i < n; ++i) {
      single(i, e);
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = out[k] + e[k];
    }
    return;
  }
  single(0, out);
}

/** kick_lanes for elements i to i + 3 (i and i + 1 when Pair). */
template <bool Pair>
inline VELA_FUSED_INLINE __m256d kick_lanes(Eigen::Index i, double* g,
                                            double* p, const double* m,
                                            __m256d hh, double* v, double* c,
                                            __m256d& vi) {
  const __m256d gi = _mm256_xor_pd(load<Pair>(g + i), _mm256_set1_pd(-0.0));
  store<Pair>(g + i, gi);
  const __m256d pi = _mm256_sub_pd(load<Pair>(p + i), _mm256_mul_pd(hh, gi));
  store<Pair>(p + i, pi);
  vi = m ? _mm256_mul_pd(load<Pair>(m + i), pi) : pi;
  store<Pair>(v + i, vi);
  if (c) store<Pair>(c + i, pi);
  return pi;
}

inline void kick_drift(Eigen::Index n, const double* qf, const double* pf,
                       const double* gf, const double* m, double* qt,
                       double* pt, double h_p, double h_q) {
  Eigen::Index i = 0;
  const __m256d hp = _mm256_set1_pd(h_p);
  const __m256d hq = _mm256_set1_pd(h_q);
  for (; i + 4 <= n; i += 4) {
    const __m256d p = _mm256_sub_pd(_mm256_loadu_pd(pf + i),
                                    _mm256_mul_pd(hp, _mm256_loadu_pd(gf + i)));
    _mm256_storeu_pd(pt + i, p);
    const __m256d v = m ? _mm256_mul_pd(_mm256_loadu_pd(m + i), p) : p;
    _mm256_storeu_pd(qt + i, _mm256_add_pd(_mm256_loadu_pd(qf + i),
                                           _mm256_mul_pd(hq, v)));
  }
  for (; i < n; ++i) {
    const double p = pf[i] - h_p * gf[i];
    pt[i] = p;
    qt[i] = qf[i] + h_q * (m ? m[i] * p : p);
  }
  _mm256_zeroupper();
}

inline double kick_velocity_square_sum(Eigen::Index n, double* g, double* p,
                                       const double* m, double h, double* v,
                                       double* c) {
  double out[1];
  const __m256d hh = _mm256_set1_pd(h);
  blocked_sums<1>(
      n,
      [&](Eigen::Index i, __m256d* t, auto pair) VELA_FUSED_INLINE {
        constexpr bool P = decltype(pair)::value;
        __m256d vi;
        const __m256d pi = kick_lanes<P>(i, g, p, m, hh, v, c, vi);
        t[0] = _mm256_mul_pd(pi, vi);
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        const double pi = kick_element(i, g, p, m, h, v, c);
        t[0] = pi * v[i];
      },
      out);
  _mm256_zeroupper();
  return out[0];
}

inline void kick_velocity_pair(Eigen::Index n, double* g, double* p,
                               const double* m, double h, double* v,
                               double* c, const double* p1, const double* v1,
                               double* total, bool total_is_zero,
                               double* out) {
  const __m256d hh = _mm256_set1_pd(h);
  const __m256d zero = _mm256_setzero_pd();
  blocked_sums<3>(
      n,
      [&](Eigen::Index i, __m256d* t, auto pair) VELA_FUSED_INLINE {
        constexpr bool P = decltype(pair)::value;
        __m256d vi;
        const __m256d pi = kick_lanes<P>(i, g, p, m, hh, v, c, vi);
        const __m256d si = _mm256_add_pd(load<P>(p1 + i), pi);
        const __m256d ti = total_is_zero ? zero : load<P>(total + i);
        store<P>(total + i, _mm256_add_pd(ti, si));
        t[0] = _mm256_mul_pd(pi, vi);
        t[1] = _mm256_mul_pd(vi, si);
        t[2] = _mm256_mul_pd(load<P>(v1 + i), si);
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        kick_velocity_pair_element(i, g, p, m, h, v, c, p1, v1, total,
                                   total_is_zero, t);
      },
      out);
  _mm256_zeroupper();
}

inline void merge_criteria(Eigen::Index n, const double* r1, const double* r2,
                           const double* e1, const double* e2,
                           const double* v_beg, const double* v_end,
                           const double* v_fb, const double* v_ie,
                           double* total, sum_into mode, double* out) {
  blocked_sums<6>(
      n,
      [&](Eigen::Index i, __m256d* t, auto pair) VELA_FUSED_INLINE {
        constexpr bool P = decltype(pair)::value;
        const __m256d a = load<P>(r1 + i);
        const __m256d b = load<P>(r2 + i);
        const __m256d s = _mm256_add_pd(a, b);
        if (mode == sum_into::store)
          store<P>(total + i, s);
        else if (mode == sum_into::add)
          store<P>(total + i, _mm256_add_pd(load<P>(total + i), s));
        else
          store<P>(total + i, _mm256_add_pd(_mm256_setzero_pd(), s));
        const __m256d x1 = _mm256_add_pd(a, load<P>(e1 + i));
        const __m256d x2 = _mm256_add_pd(b, load<P>(e2 + i));
        const __m256d vb = load<P>(v_beg + i);
        const __m256d ve = load<P>(v_end + i);
        t[0] = _mm256_mul_pd(ve, s);
        t[1] = _mm256_mul_pd(vb, s);
        t[2] = _mm256_mul_pd(load<P>(v_fb + i), x1);
        t[3] = _mm256_mul_pd(vb, x1);
        t[4] = _mm256_mul_pd(ve, x2);
        t[5] = _mm256_mul_pd(load<P>(v_ie + i), x2);
      },
      [&](Eigen::Index i, double* t) VELA_FUSED_INLINE {
        merge_element(i, r1, r2, e1, e2, v_beg, v_end, v_fb, v_ie, total,
                      mode, t);
      },
      out);
  _mm256_zeroupper();
}

}  // namespace lanes4
#pragma GCC pop_options
#endif

/**
 * Whether this processor (and its operating system) runs the four-lane
 * passes, found once at start-up. They give the same bits as the two-lane
 * ones, only faster, so what a run computes does not depend on it.
 */
#if defined(VELA_FUSED_LANES4)
inline const bool lanes4_usable = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();
#define VELA_FUSED_DISPATCH(call) \
  (lanes4_usable ? lanes4::call : lanes2::call)
#else
inline constexpr bool lanes4_usable = false;
#define VELA_FUSED_DISPATCH(call) (lanes2::call)
#endif

/** lanes2::kick_drift, four lanes at a time where the processor can. */
inline void kick_drift(Eigen::Index n, const double* qf, const double* pf,
                       const double* gf, const double* m, double* qt,
                       double* pt, double h_p, double h_q) {
  VELA_FUSED_DISPATCH(kick_drift(n, qf, pf, gf, m, qt, pt, h_p, h_q));
}

/** lanes2::kick_velocity_square_sum, four lanes at a time where possible. */
inline double kick_velocity_square_sum(Eigen::Index n, double* g, double* p,
                                       const double* m, double h, double* v,
                                       double* c) {
  return VELA_FUSED_DISPATCH(kick_velocity_square_sum(n, g, p, m, h, v, c));
}

/** lanes2::kick_velocity_pair, four lanes at a time where possible. */
inline void kick_velocity_pair(Eigen::Index n, double* g, double* p,
                               const double* m, double h, double* v,
                               double* c, const double* p1, const double* v1,
                               double* total, bool total_is_zero,
                               double* out) {
  VELA_FUSED_DISPATCH(kick_velocity_pair(n, g, p, m, h, v, c, p1, v1, total,
                                         total_is_zero, out));
}

/** lanes2::merge_criteria, four lanes at a time where possible. */
inline void merge_criteria(Eigen::Index n, const double* r1, const double* r2,
                           const double* e1, const double* e2,
                           const double* v_beg, const double* v_end,
                           const double* v_fb, const double* v_ie,
                           double* total, sum_into mode, double* out) {
  VELA_FUSED_DISPATCH(merge_criteria(n, r1, r2, e1, e2, v_beg, v_end, v_fb,
                                     v_ie, total, mode, out));
}

#undef VELA_FUSED_DISPATCH

/** r_i = sqrt(m_i), correctly rounded as std::sqrt is. */
inline void square_roots(Eigen::Index n, const double* m, double* r) {
  Eigen::Index i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= n; i += 2)
    _mm_storeu_pd(r + i, _mm_sqrt_pd(_mm_loadu_pd(m + i)));
#endif
  for (; i < n; ++i) r[i] = std::sqrt(m[i]);
}

/** p_i = p_i / d_i. */
inline void divide(Eigen::Index n, double* p, const double* d) {
  Eigen::Index i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= n; i += 2)
    _mm_storeu_pd(p + i, _mm_div_pd(_mm_loadu_pd(p + i), _mm_loadu_pd(d + i)));
#endif
  for (; i < n; ++i) p[i] = p[i] / d[i];
}

}  // namespace internal
}  // namespace mcmc
}  // namespace vela

#endif
