#ifndef VELA_LIB_VELA_MATH_REV_REVERSE_PASS_CALLBACK_HPP
#define VELA_LIB_VELA_MATH_REV_REVERSE_PASS_CALLBACK_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/vari.hpp"
#include <type_traits>
#include <utility>

namespace vela {
namespace math {
namespace internal {

/**
 * A node without value or adjoint whose chain() runs a closure once. The
 * closure is held by value in the arena and its destructor never runs, so
 * it may hold only trivially destructible state (arena pointers, handles).
 */
template <typename F>
class reverse_pass_callback_vari final : public vari_base {
  static_assert(std::is_trivially_destructible<F>::value,
                "closures on the tape are never destroyed");

 public:
  explicit reverse_pass_callback_vari(F&& f) : f_(std::move(f)) {
    ChainableStack::instance_->chain_stack.push_back(this);
  }
  void chain() override { f_(); }
  void set_zero_adjoint() override {}

 private:
  F f_;
};

}  // namespace internal

/** Records a closure to run once in the reverse sweep. */
template <typename F>
inline void reverse_pass_callback(F&& f) {
  using closure = std::decay_t<F>;
  new internal::reverse_pass_callback_vari<closure>(closure(std::forward<F>(f)));
}

}  // namespace math
}  // namespace vela

#endif
