#ifndef VELA_LIB_VELA_MATH_REV_PARTIALS_PROPAGATOR_HPP
#define VELA_LIB_VELA_MATH_REV_PARTIALS_PROPAGATOR_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/reverse_pass_callback.hpp"
#include "vela/lib/vela_math/rev/scalar_traits.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include <Eigen/Core>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vela {
namespace math {
namespace internal {

/**
 * Reverse-pass body of a differentiable operand:
 * operand[i].adj += partial[i] * result.adj for every i.
 */
inline void update_adjoints(vari_value<double>* const* operands,
                            const double* partials, std::size_t n,
                            const var& result) {
  const double result_adj = result.adj();
  for (std::size_t i = 0; i < n; ++i) {
    operands[i]->adj_ += partials[i] * result_adj;
  }
}

/** The edge of a constant operand: holds nothing, records no work. */
template <typename Op, bool = is_var<Op>::value>
class ops_partials_edge {
 public:
  explicit ops_partials_edge(const Op& /*op*/) noexcept {}

  auto closure(const var& /*result*/) const noexcept {
    return [] {};
  }
};

/**
 * The edge of an Eigen vector of var: an arena array of partials (zeroed
 * at construction, written by the caller) and an arena copy of the
 * operand's node pointers, so the closure does not depend on the caller's
 * container, which may be gone before the sweep.
 */
template <typename Op>
class ops_partials_edge<Op, true> {
  static_assert(Op::IsVectorAtCompileTime,
                "differentiable operands are vectors");

 public:
  explicit ops_partials_edge(const Op& op)
      : size_(static_cast<std::size_t>(op.size())),
        partials_data_(alloc_zeroed(size_)),
        operands_(alloc_operands(op, size_)),
        partials_(partials_data_, op.size()) {}

  /** Closure of the reverse pass; holds the two arena arrays and the
   * result's handle. */
  auto closure(const var& result) const noexcept {
    return [operands = operands_, partials = partials_data_, n = size_,
            result]() { update_adjoints(operands, partials, n, result); };
  }

 private:
  static double* alloc_zeroed(std::size_t n) {
    double* p = ChainableStack::instance_->arena.alloc_array<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      p[i] = 0.0;
    }
    return p;
  }
  static vari_value<double>** alloc_operands(const Op& op, std::size_t n) {
    auto** p
        = ChainableStack::instance_->arena.alloc_array<vari_value<double>*>(n);
    for (std::size_t i = 0; i < n; ++i) {
      p[i] = op.coeff(static_cast<Eigen::Index>(i)).vi_;
    }
    return p;
  }

  std::size_t size_;
  double* partials_data_;
  vari_value<double>** operands_;

 public:
  /** d(result)/d(operand[i]), writable with Eigen vector operations. */
  Eigen::Map<Eigen::VectorXd> partials_;
};

/**
 * Records a function's result from its value and its partial derivatives
 * with respect to each differentiable operand: one result node (skipped by
 * the sweep) plus one reverse-pass node per operand, the latter adding
 * result.adj * partial to the operand's adjoints.
 */
template <typename ReturnT, typename... Ops>
class partials_propagator;

template <typename... Ops>
class partials_propagator<var, Ops...> {
 public:
  explicit partials_propagator(const Ops&... ops) : edges_(ops...) {}

  /** The edge of operand I, whose partials_ the caller fills. */
  template <std::size_t I>
  auto& edge() noexcept {
    return std::get<I>(edges_);
  }

  /** The result node of value `value`, with one closure per operand. */
  var build(double value) {
    var result(value);
    std::apply(
        [&result](auto&... edge) {
          (reverse_pass_callback(edge.closure(result)), ...);
        },
        edges_);
    return result;
  }

 private:
  std::tuple<ops_partials_edge<std::decay_t<Ops>>...> edges_;
};

/** The propagator over the given operands, in order. */
template <typename... Ops>
inline partials_propagator<var, std::decay_t<Ops>...> make_partials_propagator(
    const Ops&... ops) {
  return partials_propagator<var, std::decay_t<Ops>...>(ops...);
}

}  // namespace internal
}  // namespace math
}  // namespace vela

#endif
