#ifndef VELA_OPTIMIZATION_LBFGS_UPDATE_HPP
#define VELA_OPTIMIZATION_LBFGS_UPDATE_HPP

// Limited-memory BFGS: the inverse Hessian is never formed; the last m
// difference pairs (s = x_k - x_{k-1}, y = g_k - g_{k-1}) and the scale
// gamma = (y.s)/(y.y) of the newest one define it implicitly, and the
// two-loop recursion applies it to a gradient in O(m n) (Nocedal and
// Wright, Numerical Optimization, 2nd ed., Algorithm 7.4, p. 178, with the
// initial matrix gamma I of eq. 7.20).

#include <Eigen/Core>
#include <boost/circular_buffer.hpp>
#include <cstddef>
#include <tuple>
#include <vector>

namespace vela {
namespace optimization {

template <typename Scalar = double, int DimAtCompile = Eigen::Dynamic>
class LBFGSUpdate {
 public:
  using VectorT = Eigen::Matrix<Scalar, DimAtCompile, 1>;
  /** One stored pair: rho = 1/(y.s), y, s. */
  using UpdateT = std::tuple<Scalar, VectorT, VectorT>;

  /** @param history_size the capacity m, at least 1 */
  explicit LBFGSUpdate(std::size_t history_size = 5) : _buf(history_size) {}

  /**
   * Changes the capacity m, keeping the newest pairs.
   * @throw std::length_error "circular_buffer" for a capacity above the
   *   largest representable buffer size
   */
  void set_history_capacity(std::size_t history_size) {
    _buf.rset_capacity(history_size);
  }

  /**
   * Appends the pair (y, s) as the newest, dropping the oldest when full.
   * No curvature test guards it: a pair with y.s <= 0 is stored as it is.
   *
   * @param reset clear the history first
   * @return B0 = (y.y)/(y.s) on a reset, else 1: the scale by which the
   *   minimiser rescales its stored last step
   */
  Scalar update(const VectorT& yk, const VectorT& sk, bool reset = false) {
    const Scalar skyk = yk.dot(sk);
    Scalar B0fact;
    if (reset) {
      B0fact = yk.squaredNorm() / skyk;
      _buf.clear();
    } else {
      B0fact = 1.0;
    }
    _gammak = skyk / yk.squaredNorm();
    // Reuses the storage of the dropped entry when the buffer is full, so
    // that a long run does no allocation per iteration.
    if (_buf.full() && !_buf.empty()) {
      UpdateT oldest = std::move(_buf.front());
      _buf.pop_front();
      std::get<0>(oldest) = 1.0 / skyk;
      std::get<1>(oldest) = yk;
      std::get<2>(oldest) = sk;
      _buf.push_back(std::move(oldest));
    } else {
      _buf.push_back(UpdateT(1.0 / skyk, yk, sk));
    }
    return B0fact;
  }

  /** pk = -H gk by the two-loop recursion; -gamma gk for an empty history. */
  void search_direction(VectorT& pk, const VectorT& gk) const {
    _alphas.resize(_buf.size());
    pk.noalias() = -gk;
    std::size_t i = _buf.size();
    for (auto it = _buf.rbegin(); it != _buf.rend(); ++it) {
      --i;
      const Scalar& rho = std::get<0>(*it);
      const VectorT& y = std::get<1>(*it);
      const VectorT& s = std::get<2>(*it);
      _alphas[i] = rho * s.dot(pk);
      pk -= _alphas[i] * y;
    }
    pk *= _gammak;
    i = 0;
    for (auto it = _buf.begin(); it != _buf.end(); ++it, ++i) {
      const Scalar& rho = std::get<0>(*it);
      const VectorT& y = std::get<1>(*it);
      const VectorT& s = std::get<2>(*it);
      const Scalar beta = rho * y.dot(pk);
      pk += (_alphas[i] - beta) * s;
    }
  }

  /** The stored pairs, oldest first. */
  const boost::circular_buffer<UpdateT>& history() const { return _buf; }
  /** gamma of the newest pair: the initial inverse Hessian is gamma I. */
  Scalar gamma() const { return _gammak; }
  std::size_t capacity() const { return _buf.capacity(); }

 private:
  boost::circular_buffer<UpdateT> _buf;
  Scalar _gammak = 1.0;
  // Scratch of the recursion, kept so that a direction allocates nothing.
  mutable std::vector<Scalar> _alphas;
};

}  // namespace optimization
}  // namespace vela

#endif
