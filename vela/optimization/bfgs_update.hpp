#ifndef VELA_OPTIMIZATION_BFGS_UPDATE_HPP
#define VELA_OPTIMIZATION_BFGS_UPDATE_HPP

// Full BFGS on a dense estimate H of the inverse Hessian:
//   H+ = (I - rho s y^T) H (I - rho y s^T) + rho s s^T,   rho = 1/(y.s),
// (Nocedal and Wright, Numerical Optimization, 2nd ed., eq. 6.17, p. 140),
// started after every reset from the scaled identity (y.s)/(y.y) I of
// their eq. 6.20. O(n^2) memory and O(n^2) per update.
//
// Multiplied out, with u = H y, H symmetric and t = rho s = s/(y.s), the
// update is the symmetric rank-two correction
//   H+ = H - (u t^T + t u^T) + (1 + rho y.u) t s^T
//      = H + v t^T + t v^T,   v = s/2 + (y.u/2) t - u,
// one matrix-vector product and one pass over H instead of two matrix
// products. Each entry gets v_i t_j + t_i v_j, the same two products added
// in either order, so H stays exactly symmetric.
//
// rho never multiplies a scalar by itself or by y.u alone: the only
// products with it are t = rho s and then y.u t and u, s against t, which
// are the entries rho s_i y_j, rho s_i u_j and rho s_i s_j that the product
// form itself builds. So the correction overflows only where the product
// form does, except through u and y.u, which it does not build: when one
// of those is not finite the update is made in the product form instead.
// Written as rho^2 (y.u) s s^T, rho^2 overflows for y.s below about
// 1e-154 (steps of 1e-80 already) and underflows into subnormals above
// about 1e154 (steps of 1e80), where H+ is an ordinary matrix.

#include <Eigen/Core>
#include <cmath>

namespace vela {
namespace optimization {

template <typename Scalar = double, int DimAtCompile = Eigen::Dynamic>
class BFGSUpdate_HInv {
 public:
  using VectorT = Eigen::Matrix<Scalar, DimAtCompile, 1>;
  using HessianT = Eigen::Matrix<Scalar, DimAtCompile, DimAtCompile>;

  /**
   * Folds the pair (y, s) into H.
   * @param reset start from (y.s)/(y.y) I instead of the current H
   * @return B0 = (y.y)/(y.s) on a reset, else 1
   */
  Scalar update(const VectorT& yk, const VectorT& sk, bool reset = false) {
    const Scalar skyk = yk.dot(sk);
    const Scalar rhok = 1.0 / skyk;
    const Eigen::Index n = yk.size();
    Scalar B0fact = 1.0;
    if (reset) {
      B0fact = curvature_scale(yk, sk, skyk);
      _Hk.setIdentity(n, n);
      _Hk *= 1.0 / B0fact;
    }
    _t = rhok * sk;
    _u.noalias() = _Hk * yk;
    const Scalar yu = yk.dot(_u);
    _v = 0.5 * sk + (0.5 * yu) * _t - _u;
    if (!(_t.allFinite() && _v.allFinite())) {
      product_form(yk, sk);
      return B0fact;
    }
    for (Eigen::Index j = 0; j < n; ++j) {
      _Hk.col(j) += _v * _t(j) + _t * _v(j);
    }
    return B0fact;
  }

  /** pk = -H gk. */
  void search_direction(VectorT& pk, const VectorT& gk) const {
    pk.noalias() = -(_Hk * gk);
  }

  /** The current estimate; empty before the first update. */
  const HessianT& inverse_hessian() const { return _Hk; }

 private:
  /**
   * (y.y)/(y.s). The plain y.y overflows for |y| above about 1e154 and
   * turns subnormal or zero below about 1e-154, where the quotient is
   * often an ordinary number (y = 1e155, s = 1e-10 gives 1e165). Only
   * then is y first scaled by the power of two 2^-e nearest its largest
   * entry, which is exact, and the quotient of the scaled sums scaled back
   * by 2^e; an ordinary y keeps the plain quotient, bit for bit.
   */
  static Scalar curvature_scale(const VectorT& yk, const VectorT& sk,
                                Scalar skyk) {
    const Scalar yy = yk.squaredNorm();
    if (std::isnormal(yy) || yk.size() == 0)
      return yy / skyk;
    const Scalar largest = yk.cwiseAbs().maxCoeff();
    if (!(largest > 0) || !std::isfinite(largest))
      return yy / skyk;
    const int e = std::ilogb(largest);
    const VectorT scaled
        = yk.unaryExpr([e](Scalar v) { return std::scalbn(v, -e); });
    return std::scalbn(scaled.squaredNorm() / scaled.dot(sk), e);
  }

  /**
   * H+ = U H U^T + t s^T with U = I - t y^T, formed as written. The
   * rank-two form needs u = H y and y.u, which the product form never
   * builds: with an H far off the curvature of the pair (H near 1,
   * y = 1e155, s = 1e-10) y.u overflows while U H U^T does not. Such an
   * update costs two n x n products instead of one pass; the halves of
   * the two triangles are added so that H stays exactly symmetric.
   */
  void product_form(const VectorT& yk, const VectorT& sk) {
    const Eigen::Index n = yk.size();
    HessianT U = HessianT::Identity(n, n);
    U.noalias() -= _t * yk.transpose();
    HessianT H = U * _Hk * U.transpose();
    H.noalias() += _t * sk.transpose();
    _Hk = 0.5 * H + 0.5 * H.transpose();
  }

  HessianT _Hk;
  // Work vectors of update: t = s/(y.s), u = H y and the correction's v.
  VectorT _t;
  VectorT _u;
  VectorT _v;
};

}  // namespace optimization
}  // namespace vela

#endif
