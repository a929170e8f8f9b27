#ifndef VELA_LANG_ASSIGN_IMPL_HPP
#define VELA_LANG_ASSIGN_IMPL_HPP

// Size-checked assignment of a whole vector or matrix to a declared variable
// of the generated model code. It lives beside the located exceptions as
// support for generated code; its namespace follows the model's interface.

#include "vela/lib/vela_math/err.hpp"

#include <Eigen/Dense>

#include <type_traits>
#include <utility>

namespace vela {
namespace model {
namespace internal {

template <typename T>
struct is_eigen_map : std::false_type {};
template <typename P, int Opt, typename S>
struct is_eigen_map<Eigen::Map<P, Opt, S>> : std::true_type {};

// x = y after checking columns, then rows, against the destination. An empty
// destination that owns its storage takes the source's size. A view cannot
// resize, so it is always checked: assigning into it a source of another
// size would write past its storage.
template <typename Dst, typename Src>
inline void assign_impl(Dst&& x, Src&& y, const char* name) {
  using dst_t = std::decay_t<Dst>;
  constexpr bool is_vector = dst_t::ColsAtCompileTime == 1;
  if (x.size() != 0 || is_eigen_map<dst_t>::value) {
    vela::math::check_size_match(
        is_vector ? "vector assign columns" : "matrix assign columns", name,
        x.cols(), "right hand side columns", y.cols());
    vela::math::check_size_match(
        is_vector ? "vector assign rows" : "matrix assign rows", name,
        x.rows(), "right hand side rows", y.rows());
  }
  x = std::forward<Src>(y);
}

}  // namespace internal
}  // namespace model
}  // namespace vela

#endif
