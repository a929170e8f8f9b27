#ifndef VELA_LIB_VELA_MATH_REV_VAR_HPP
#define VELA_LIB_VELA_MATH_REV_VAR_HPP

#include "vela/lib/vela_math/rev/vari.hpp"
#include <ostream>
#include <type_traits>

namespace vela {
namespace math {

template <typename T>
class var_value;

/**
 * The reverse-mode scalar: one pointer to a node in the tape's arena.
 * Copying a handle copies the pointer. A default-constructed handle points
 * to no node; constructing one from a number makes a new leaf (or
 * constant) node on no_chain_stack.
 *
 * A handle is valid only until the recovery that releases its node: copy
 * values and adjoints out before recovering.
 */
template <>
class var_value<double> {
 public:
  using value_type = double;
  using vari_type = vari_value<double>;

  vari_type* vi_;

  var_value() noexcept : vi_(nullptr) {}
  var_value(vari_type* vi) noexcept : vi_(vi) {}  // NOLINT: a handle of vi

  /** A new node holding x. Implicit, so that numbers can stand where a
   * differentiable scalar is expected (Eigen's constants among them). */
  template <typename S,
            std::enable_if_t<std::is_arithmetic<S>::value, int> = 0>
  var_value(S x)  // NOLINT(runtime/explicit)
      : vi_(new vari_type(static_cast<double>(x))) {}

  double val() const noexcept { return vi_->val_; }
  double& adj() const noexcept { return vi_->adj_; }
  vari_type* vi() const noexcept { return vi_; }
};

using var = var_value<double>;

/** Writes the value, as a double would be written. */
inline std::ostream& operator<<(std::ostream& os, const var& v) {
  if (v.vi_ == nullptr) {
    return os << "uninitialized";
  }
  return os << v.val();
}

}  // namespace math
}  // namespace vela

#endif
