#ifndef VELA_LIB_VELA_MATH_REV_CALLBACK_VARI_HPP
#define VELA_LIB_VELA_MATH_REV_CALLBACK_VARI_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/vari.hpp"
#include <type_traits>
#include <utility>

namespace vela {
namespace math {
namespace internal {

/**
 * A node with a value and an adjoint whose chain() calls a closure with
 * the node itself, so the closure can read the node's adjoint. The closure
 * lives in the arena and is never destroyed (see reverse_pass_callback_vari).
 */
template <typename T, typename F>
class callback_vari final : public vari_value<T> {
  static_assert(std::is_trivially_destructible<F>::value,
                "closures on the tape are never destroyed");

 public:
  callback_vari(T value, F&& f)
      : vari_value<T>(value, typename vari_value<T>::unstacked{}),
        f_(std::move(f)) {
    ChainableStack::instance_->chain_stack.push_back(this);
  }
  void chain() override { f_(*this); }

 private:
  F f_;
};

}  // namespace internal

/**
 * Makes a node of the given value whose chain() calls f(node), pushes it on
 * chain_stack and returns it.
 */
template <typename T, typename F>
inline internal::callback_vari<T, std::decay_t<F>>* make_callback_vari(
    T value, F&& f) {
  using closure = std::decay_t<F>;
  return new internal::callback_vari<T, closure>(value,
                                                 closure(std::forward<F>(f)));
}

}  // namespace math
}  // namespace vela

#endif
