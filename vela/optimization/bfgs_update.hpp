#ifndef VELA_OPTIMIZATION_BFGS_UPDATE_HPP
#define VELA_OPTIMIZATION_BFGS_UPDATE_HPP

// Full BFGS on a dense estimate H of the inverse Hessian:
//   H+ = (I - rho s y^T) H (I - rho y s^T) + rho s s^T,   rho = 1/(y.s),
// (Nocedal and Wright, Numerical Optimization, 2nd ed., eq. 6.17, p. 140),
// started after every reset from the scaled identity (y.s)/(y.y) I of
// their eq. 6.20. O(n^2) memory and O(n^2) per update.
//
// Multiplied out, with u = H y and H symmetric, the update is the
// symmetric rank-two correction
//   H+ = H - rho (u s^T + s u^T) + (rho^2 y.u + rho) s s^T
//      = H + w s^T + s w^T,   w = (rho^2 y.u + rho)/2 s - rho u,
// one matrix-vector product and one pass over H instead of two matrix
// products. Each entry gets w_i s_j + s_i w_j, the same two products added
// in either order, so H stays exactly symmetric.

#include <Eigen/Core>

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
      B0fact = yk.squaredNorm() / skyk;
      _Hk.setIdentity(n, n);
      _Hk *= 1.0 / B0fact;
    }
    _u.noalias() = _Hk * yk;
    const Scalar yu = yk.dot(_u);
    _w = (0.5 * (rhok * rhok * yu + rhok)) * sk - rhok * _u;
    for (Eigen::Index j = 0; j < n; ++j) {
      _Hk.col(j) += _w * sk(j) + sk * _w(j);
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
  HessianT _Hk;
  // Work vectors of update: u = H y and the correction's w.
  VectorT _u;
  VectorT _w;
};

}  // namespace optimization
}  // namespace vela

#endif
