#ifndef VELA_OPTIMIZATION_BFGS_UPDATE_HPP
#define VELA_OPTIMIZATION_BFGS_UPDATE_HPP

// Full BFGS on a dense estimate H of the inverse Hessian:
//   H+ = (I - rho s y^T) H (I - rho y s^T) + rho s s^T,   rho = 1/(y.s),
// (Nocedal and Wright, Numerical Optimization, 2nd ed., eq. 6.17, p. 140),
// started after every reset from the scaled identity (y.s)/(y.y) I of
// their eq. 6.20. O(n^2) memory and O(n^3) per update.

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
    HessianT Hupd = HessianT::Identity(n, n);
    Hupd.noalias() -= rhok * sk * yk.transpose();
    Scalar B0fact;
    if (reset) {
      B0fact = yk.squaredNorm() / skyk;
      _Hk.noalias() = (1.0 / B0fact) * Hupd * Hupd.transpose();
    } else {
      B0fact = 1.0;
      _Hk = Hupd * _Hk * Hupd.transpose();
    }
    _Hk.noalias() += rhok * sk * sk.transpose();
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
};

}  // namespace optimization
}  // namespace vela

#endif
