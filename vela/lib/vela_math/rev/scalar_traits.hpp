#ifndef VELA_LIB_VELA_MATH_REV_SCALAR_TRAITS_HPP
#define VELA_LIB_VELA_MATH_REV_SCALAR_TRAITS_HPP

#include "vela/lib/vela_math/rev/var.hpp"
#include <Eigen/Core>
#include <type_traits>

namespace vela {
namespace math {
namespace internal {

template <typename T, typename = void>
struct scalar_of {
  using type = T;
};
template <typename T>
struct scalar_of<T, std::void_t<typename T::Scalar>> {
  using type = typename T::Scalar;
};

}  // namespace internal

/** The scalar type of T: T itself, or the Scalar of an Eigen type. */
template <typename T>
using scalar_type_t = typename internal::scalar_of<std::decay_t<T>>::type;

/** True when T is, or holds, the reverse-mode scalar. */
template <typename T>
struct is_var : std::is_same<scalar_type_t<T>, var> {};

/** var when any operand is differentiable, else double. */
template <typename... Ts>
using return_type_t
    = std::conditional_t<(is_var<Ts>::value || ...), var, double>;

}  // namespace math
}  // namespace vela

#endif
