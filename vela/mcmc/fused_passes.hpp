#ifndef VELA_MCMC_FUSED_PASSES_HPP
#define VELA_MCMC_FUSED_PASSES_HPP

#include <Eigen/Core>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vela {
namespace mcmc {
namespace internal {

/**
 * Element-wise passes of the leapfrog step and the tree that write several
 * vectors at once, which an Eigen expression cannot. Each element gets
 * exactly the operations of the separate assignments they replace, in the
 * same order, and every sum adds its terms in the order of `ordered_sums`,
 * so the results are fixed bit for bit. Each pass is written once over the
 * width of its values: `lanes` for two neighbouring elements, `double` for
 * a last odd one or a vector of one element; a lane rounds as the scalar
 * operation does, so the width changes no bit, and the two-lane form is
 * written out because -O2 leaves such loops scalar. Output pointers may
 * equal input pointers of the same index; no other overlap is allowed.
 */

#if defined(__GNUC__)
#define VELA_FUSED_INLINE __attribute__((always_inline))
#else
#define VELA_FUSED_INLINE
#endif

/** Two neighbouring elements, in one SSE2 register where there is one. */
struct lanes {
#if defined(__SSE2__)
  __m128d x;
#else
  double lo, hi;
#endif
};

/** The value of width T at p, and a value of width T whose lanes are v. */
template <class T>
T load(const double* p);
template <class T>
T splat(double v);

template <>
inline VELA_FUSED_INLINE double load<double>(const double* p) {
  return *p;
}
template <>
inline VELA_FUSED_INLINE double splat<double>(double v) {
  return v;
}
inline VELA_FUSED_INLINE void store(double* p, double x) { *p = x; }

#if defined(__SSE2__)
template <>
inline VELA_FUSED_INLINE lanes load<lanes>(const double* p) {
  return {_mm_loadu_pd(p)};
}
template <>
inline VELA_FUSED_INLINE lanes splat<lanes>(double v) {
  return {_mm_set1_pd(v)};
}
inline VELA_FUSED_INLINE void store(double* p, lanes a) {
  _mm_storeu_pd(p, a.x);
}
inline VELA_FUSED_INLINE lanes operator+(lanes a, lanes b) {
  return {_mm_add_pd(a.x, b.x)};
}
inline VELA_FUSED_INLINE lanes operator-(lanes a, lanes b) {
  return {_mm_sub_pd(a.x, b.x)};
}
inline VELA_FUSED_INLINE lanes operator*(lanes a, lanes b) {
  return {_mm_mul_pd(a.x, b.x)};
}
inline VELA_FUSED_INLINE lanes operator/(lanes a, lanes b) {
  return {_mm_div_pd(a.x, b.x)};
}
/** The sign bits flipped, as the scalar negation does. */
inline VELA_FUSED_INLINE lanes operator-(lanes a) {
  return {_mm_xor_pd(a.x, _mm_set1_pd(-0.0))};
}
inline VELA_FUSED_INLINE lanes sqrt(lanes a) { return {_mm_sqrt_pd(a.x)}; }
/** The first lane plus the second. */
inline VELA_FUSED_INLINE double lane_sum(lanes a) {
  return _mm_cvtsd_f64(_mm_add_sd(a.x, _mm_unpackhi_pd(a.x, a.x)));
}
#else
template <>
inline VELA_FUSED_INLINE lanes load<lanes>(const double* p) {
  return {p[0], p[1]};
}
template <>
inline VELA_FUSED_INLINE lanes splat<lanes>(double v) {
  return {v, v};
}
inline VELA_FUSED_INLINE void store(double* p, lanes a) {
  p[0] = a.lo;
  p[1] = a.hi;
}
inline VELA_FUSED_INLINE lanes operator+(lanes a, lanes b) {
  return {a.lo + b.lo, a.hi + b.hi};
}
inline VELA_FUSED_INLINE lanes operator-(lanes a, lanes b) {
  return {a.lo - b.lo, a.hi - b.hi};
}
inline VELA_FUSED_INLINE lanes operator*(lanes a, lanes b) {
  return {a.lo * b.lo, a.hi * b.hi};
}
inline VELA_FUSED_INLINE lanes operator/(lanes a, lanes b) {
  return {a.lo / b.lo, a.hi / b.hi};
}
inline VELA_FUSED_INLINE lanes operator-(lanes a) { return {-a.lo, -a.hi}; }
inline VELA_FUSED_INLINE lanes sqrt(lanes a) {
  return {std::sqrt(a.lo), std::sqrt(a.hi)};
}
inline VELA_FUSED_INLINE double lane_sum(lanes a) { return a.lo + a.hi; }
#endif

/** body(i, T()) for each pair i, i + 1 (T = lanes), then a last odd i. */
template <class Body>
inline VELA_FUSED_INLINE void in_pairs(Eigen::Index n, Body body) {
  Eigen::Index i = 0;
  for (; i + 2 <= n; i += 2) body(i, lanes());
  if (i < n) body(i, 0.0);
}

/**
 * K sums over i < n of the terms that `terms(i, t)` puts in t[k], of width
 * T (t a T*): two lanes, for elements i and i + 1, or one element. `terms`
 * may also store values of its elements; each element is visited once.
 *
 * The order of the additions is this program's own, the same for every
 * pass and every processor (the passes' tests restate it as a plain loop).
 * With t_i the term of element i: the elements of the whole blocks of four
 * make four chains, chain j adding the t_i with i % 4 == j from left to
 * right, starting from its first term; the chains are then added in pairs,
 * c_0 + c_2 and c_1 + c_3; when a pair of elements is left after the
 * blocks, its terms are added to these, t_4q to the first and t_4q+1 to
 * the second (with no whole block, the pair's terms stand for them); then
 * the first plus the second; and last t_n-1 when n is odd. One term is its
 * own sum (a -0 stays -0), and no terms sum to +0. In two-lane terms: two
 * partial sums of pairs, alternating over the blocks, merged, then the
 * leftover pair, the two lanes and the odd element. (It is the order in
 * which the samplers summed these products before the passes existed, so
 * that their draws did not change.)
 */
template <int K, class Terms>
inline VELA_FUSED_INLINE void ordered_sums(Eigen::Index n, Terms terms,
                                           double* out) {
  if (n < 2) {
    if (n == 1)
      terms(0, out);
    else
      for (int k = 0; k < K; ++k) out[k] = 0;
    return;
  }
  const Eigen::Index end4 = (n / 4) * 4;
  lanes a0[K], a1[K], t[K];
  terms(0, a0);
  if (end4 > 0) {
    terms(2, a1);
    for (Eigen::Index i = 4; i < end4; i += 4) {
      terms(i, t);
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = a0[k] + t[k];
      terms(i + 2, t);
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a1[k] = a1[k] + t[k];
    }
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = a0[k] + a1[k];
    if (n - end4 >= 2) {
      terms(end4, t);
      _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) a0[k] = a0[k] + t[k];
    }
  }
  _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = lane_sum(a0[k]);
  if (n % 2 == 1) {
    double e[K];
    terms(n - 1, e);
    _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) out[k] = out[k] + e[k];
  }
}

/** The width of the terms behind a `terms` callback's pointer. */
template <class P>
using width_of = std::remove_pointer_t<P>;

/**
 * The closing kick of a leaf's element i: g = -g, p = p - h g, then
 * v = m o p (p when m is null) and c = p (skipped when c is null); returns
 * the new p and its velocity in vi.
 */
template <class T>
inline VELA_FUSED_INLINE T kick_element(Eigen::Index i, double* g, double* p,
                                 const double* m, double h, double* v,
                                 double* c, T& vi) {
  const T gi = -load<T>(g + i);
  store(g + i, gi);
  const T pi = load<T>(p + i) - splat<T>(h) * gi;
  store(p + i, pi);
  vi = m ? load<T>(m + i) * pi : pi;
  store(v + i, vi);
  if (c) store(c + i, pi);
  return pi;
}

/**
 * pt = pf - h_p gf, then qt = qf + h_q (m o pt), or qf + h_q pt when m is
 * null.
 */
inline void kick_drift(Eigen::Index n, const double* qf, const double* pf,
                       const double* gf, const double* m, double* qt,
                       double* pt, double h_p, double h_q) {
  in_pairs(n, [&](Eigen::Index i, auto w) VELA_FUSED_INLINE {
    using T = decltype(w);
    const T p = load<T>(pf + i) - splat<T>(h_p) * load<T>(gf + i);
    store(pt + i, p);
    const T v = m ? load<T>(m + i) * p : p;
    store(qt + i, load<T>(qf + i) + splat<T>(h_q) * v);
  });
}

/** v = m o p (or v = p when m is null) and c = p. */
inline void velocity_copy(Eigen::Index n, const double* m, const double* p,
                          double* v, double* c) {
  in_pairs(n, [&](Eigen::Index i, auto w) VELA_FUSED_INLINE {
    using T = decltype(w);
    const T pi = load<T>(p + i);
    store(c + i, pi);
    store(v + i, m ? load<T>(m + i) * pi : pi);
  });
}

/** g = -g, then p = p - h g. */
inline void negate_kick(Eigen::Index n, double* g, double* p, double h) {
  in_pairs(n, [&](Eigen::Index i, auto w) VELA_FUSED_INLINE {
    using T = decltype(w);
    const T gi = -load<T>(g + i);
    store(g + i, gi);
    store(p + i, load<T>(p + i) - splat<T>(h) * gi);
  });
}

/**
 * negate_kick, returning the sum over the new momenta of p_i (m_i p_i), or
 * of p_i p_i when m is null: twice the kinetic energy, so that the step's
 * energy needs no pass of its own.
 */
inline double negate_kick_square_sum(Eigen::Index n, double* g, double* p,
                                     const double* m, double h) {
  double out[1];
  ordered_sums<1>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
        using T = width_of<decltype(t)>;
        const T gi = -load<T>(g + i);
        store(g + i, gi);
        const T pi = load<T>(p + i) - splat<T>(h) * gi;
        store(p + i, pi);
        t[0] = pi * (m ? load<T>(m + i) * pi : pi);
      },
      out);
  return out[0];
}

/**
 * s = x + y, then t = t + s, or t = 0 + s when t_is_zero (t holds zeros
 * and is not read: a negative zero of s becomes +0 exactly as when added to
 * cleared storage).
 */
inline void sum_and_add(Eigen::Index n, const double* x, const double* y,
                        double* s, double* t, bool t_is_zero) {
  in_pairs(n, [&](Eigen::Index i, auto w) VELA_FUSED_INLINE {
    using T = decltype(w);
    const T si = load<T>(x + i) + load<T>(y + i);
    store(s + i, si);
    store(t + i, (t_is_zero ? splat<T>(0.0) : load<T>(t + i)) + si);
  });
}

/**
 * da = a . r and db = b . r in one pass over r. A dot product is a chain
 * of dependent additions, so the two chains side by side take about the
 * time of one.
 */
inline void dot_pair(Eigen::Index n, const double* a, const double* b,
                     const double* r, double& da, double& db) {
  double out[2];
  ordered_sums<2>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
        using T = width_of<decltype(t)>;
        const T ri = load<T>(r + i);
        t[0] = load<T>(a + i) * ri;
        t[1] = load<T>(b + i) * ri;
      },
      out);
  da = out[0];
  db = out[1];
}

/**
 * The closing kick of a leaf with the leaf's bookkeeping: g = -g,
 * p = p - h g, then v = m o p (p when m is null) and c = p (skipped when c
 * is null). Returns the sum of p_i v_i, twice the kinetic energy.
 */
inline double kick_velocity_square_sum(Eigen::Index n, double* g, double* p,
                                       const double* m, double h, double* v,
                                       double* c) {
  double out[1];
  ordered_sums<1>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
        using T = width_of<decltype(t)>;
        T vi;
        const T pi = kick_element(i, g, p, m, h, v, c, vi);
        t[0] = pi * vi;
      },
      out);
  return out[0];
}

/**
 * kick_velocity_square_sum for the second leaf of a two-leaf subtree,
 * with the subtree's momentum sum s = p1 + p (p1 the first leaf's
 * momentum) added to total (total = total + s, or 0 + s when total_is_zero,
 * without reading total) and the two products of its U-turn check:
 * out[0] = the square sum, out[1] = v . s, out[2] = v1 . s (v1 the first
 * leaf's velocity).
 */
inline void kick_velocity_pair(Eigen::Index n, double* g, double* p,
                               const double* m, double h, double* v,
                               double* c, const double* p1, const double* v1,
                               double* total, bool total_is_zero,
                               double* out) {
  ordered_sums<3>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
        using T = width_of<decltype(t)>;
        T vi;
        const T pi = kick_element(i, g, p, m, h, v, c, vi);
        const T si = load<T>(p1 + i) + pi;
        const T ti = total_is_zero ? splat<T>(0.0) : load<T>(total + i);
        store(total + i, ti + si);
        t[0] = pi * vi;
        t[1] = vi * si;
        t[2] = load<T>(v1 + i) * si;
      },
      out);
}

/**
 * The velocity v1 = m o p (p when m is null) and copies of it and of p at
 * the start of a trajectory: v2 = v1, c1 = c2 = c3 = p. Returns the sum of
 * p_i v_i.
 */
inline double velocity_copies_square_sum(Eigen::Index n, const double* p,
                                         const double* m, double* v1,
                                         double* v2, double* c1, double* c2,
                                         double* c3) {
  double out[1];
  ordered_sums<1>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
        using T = width_of<decltype(t)>;
        const T pi = load<T>(p + i);
        const T vi = m ? load<T>(m + i) * pi : pi;
        store(v1 + i, vi);
        store(v2 + i, vi);
        store(c1 + i, pi);
        store(c2 + i, pi);
        store(c3 + i, pi);
        t[0] = pi * vi;
      },
      out);
  return out[0];
}

/** What merge_criteria does with the merged momentum sum s. */
enum class sum_into { store, add, add_to_zero };

/**
 * The merge of two halves of a trajectory, with momentum sums r1 (first
 * half) and r2 (second half), and the products of its three U-turn checks
 * in one pass. s = r1 + r2 goes to total (total = s, total + s, or 0 + s
 * without reading total); total may be r1 or r2. With v_beg, v_end the
 * velocities at the outer ends, v_fb at the first state of the second half
 * and v_ie at the last state of the first half, e1 the momentum of the
 * first state of the second half and e2 that of the last state of the
 * first half: out[0] = v_end . s, out[1] = v_beg . s,
 * out[2] = v_fb . (r1 + e1), out[3] = v_beg . (r1 + e1),
 * out[4] = v_end . (r2 + e2), out[5] = v_ie . (r2 + e2).
 */
inline void merge_criteria(Eigen::Index n, const double* r1, const double* r2,
                           const double* e1, const double* e2,
                           const double* v_beg, const double* v_end,
                           const double* v_fb, const double* v_ie,
                           double* total, sum_into mode, double* out) {
  ordered_sums<6>(
      n,
      [&](Eigen::Index i, auto* t) VELA_FUSED_INLINE {
        using T = width_of<decltype(t)>;
        // Both halves are read before total is written, which may be one
        // of them.
        const T a = load<T>(r1 + i);
        const T b = load<T>(r2 + i);
        const T s = a + b;
        if (mode == sum_into::store)
          store(total + i, s);
        else if (mode == sum_into::add)
          store(total + i, load<T>(total + i) + s);
        else
          store(total + i, splat<T>(0.0) + s);
        const T x1 = a + load<T>(e1 + i);
        const T x2 = b + load<T>(e2 + i);
        const T vb = load<T>(v_beg + i);
        const T ve = load<T>(v_end + i);
        t[0] = ve * s;
        t[1] = vb * s;
        t[2] = load<T>(v_fb + i) * x1;
        t[3] = vb * x1;
        t[4] = ve * x2;
        t[5] = load<T>(v_ie + i) * x2;
      },
      out);
}

/** r_i = sqrt(m_i), correctly rounded as std::sqrt is. */
inline void square_roots(Eigen::Index n, const double* m, double* r) {
  in_pairs(n, [&](Eigen::Index i, auto w) VELA_FUSED_INLINE {
    using T = decltype(w);
    using std::sqrt;
    store(r + i, sqrt(load<T>(m + i)));
  });
}

/** p_i = p_i / d_i. */
inline void divide(Eigen::Index n, double* p, const double* d) {
  in_pairs(n, [&](Eigen::Index i, auto w) VELA_FUSED_INLINE {
    using T = decltype(w);
    store(p + i, load<T>(p + i) / load<T>(d + i));
  });
}

#undef VELA_FUSED_INLINE

}  // namespace internal
}  // namespace mcmc
}  // namespace vela

#endif
