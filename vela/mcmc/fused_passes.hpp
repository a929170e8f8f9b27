#ifndef VELA_MCMC_FUSED_PASSES_HPP
#define VELA_MCMC_FUSED_PASSES_HPP

#include <Eigen/Dense>

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace internal
}  // namespace mcmc
}  // namespace vela

#endif
