#ifndef VELA_LIB_VELA_MATH_REV_VARI_HPP
#define VELA_LIB_VELA_MATH_REV_VARI_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include <cstddef>
#include <type_traits>

namespace vela {
namespace math {

/**
 * Abstract base of every autodiff node. Nodes live in the tape's arena and
 * are never destroyed one by one (hence no virtual destructor): a recovery
 * reuses their memory wholesale, so a node must own nothing that needs a
 * destructor.
 */
class vari_base {
 public:
  /** Adds this node's contribution to the adjoints of its operands. */
  virtual void chain() = 0;
  /** Resets this node's adjoint. */
  virtual void set_zero_adjoint() = 0;

  /** Nodes are placed in the arena of the current tape. */
  static void* operator new(std::size_t nbytes) {
    return ChainableStack::instance_->arena.alloc(nbytes);
  }
  /** Arena memory is released wholesale by recovery, never per node. */
  static void operator delete(void* /*ptr*/) noexcept {}
};

template <typename T>
class vari_value;

template <typename T>
class var_value;

namespace internal {
vari_value<double>* make_leaf_block(const double* values, std::size_t n,
                                    var_value<double>* handles);
}

/**
 * A node with a value and an adjoint. Its chain() does nothing: as a leaf
 * or a constant it has no operands. Made through the public constructor it
 * goes on no_chain_stack; derived nodes with work to do in the sweep use
 * the protected constructor and push themselves on chain_stack.
 */
template <>
class vari_value<double> : public vari_base {
 public:
  using value_type = double;

  /** Value, fixed at construction. */
  const double val_;
  /** Adjoint: d(root)/d(this), accumulated by the reverse sweep. */
  double adj_;

  explicit vari_value(double x) : val_(x), adj_(0.0) {
    ChainableStack::instance_->no_chain_stack.push_back(this);
  }

  void chain() override {}
  void set_zero_adjoint() override { adj_ = 0.0; }

 protected:
  friend vari_value<double>* internal::make_leaf_block(const double*,
                                                      std::size_t,
                                                      var_value<double>*);
  struct unstacked {};
  /** For derived nodes, which register on the stack of their choice. */
  vari_value(double x, unstacked) noexcept : val_(x), adj_(0.0) {}
};

}  // namespace math
}  // namespace vela

#endif
