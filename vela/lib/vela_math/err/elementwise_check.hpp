#ifndef VELA_LIB_VELA_MATH_ERR_ELEMENTWISE_CHECK_HPP
#define VELA_LIB_VELA_MATH_ERR_ELEMENTWISE_CHECK_HPP

#include "vela/lib/vela_math/err/elementwise_throw_domain_error.hpp"
#include <Eigen/Core>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vela {
namespace math {
namespace internal {

/**
 * Applies a predicate to a scalar, to every element of a std::vector or to
 * every coefficient of an Eigen expression, and throws std::domain_error at
 * the first element that fails, in one of three message shapes:
 *   scalar: "<function>: <name> is <v>, but must be <must_be>!"
 *   vector: "<function>: <name>[<i>] is <v>, but must be <must_be>!"
 *   matrix: "<function>: <name>[<row>, <col>] is <v>, but must be <must_be>!"
 * Indexes are 1-based. Matrices are scanned row by row, so the reported
 * element is the first failure in reading order.
 */
template <typename Pred, typename T,
          std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
inline void elementwise_check(const Pred& is_good, std::string_view function,
                              std::string_view name, const T& x,
                              const char* must_be) {
  if (__builtin_expect(!is_good(x), 0)) {
    elementwise_throw_domain_error(function, ": ", name, " is ", x,
                                   ", but must be ", must_be, "!");
  }
}

template <typename Pred, typename T, typename Alloc,
          std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
inline void elementwise_check(const Pred& is_good, std::string_view function,
                              std::string_view name,
                              const std::vector<T, Alloc>& x,
                              const char* must_be) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (__builtin_expect(!is_good(x[i]), 0)) {
      const std::uint64_t index = i + 1;
      elementwise_throw_domain_error(function, ": ", name, "[", index,
                                     "] is ", x[i], ", but must be ",
                                     must_be, "!");
    }
  }
}

template <typename Pred, typename Derived,
          std::enable_if_t<std::is_arithmetic<
                               typename Derived::Scalar>::value, int> = 0>
inline void elementwise_check(const Pred& is_good, std::string_view function,
                              std::string_view name,
                              const Eigen::DenseBase<Derived>& x,
                              const char* must_be) {
  // Coefficients are read in place: a mapped vector is not copied, and each
  // coefficient of an expression is computed once on the passing path.
  const Derived& xe = x.derived();
  if constexpr (Derived::IsVectorAtCompileTime) {
    for (Eigen::Index i = 0; i < xe.size(); ++i) {
      const auto v = xe.coeff(i);
      if (__builtin_expect(!is_good(v), 0)) {
        const std::uint64_t index = static_cast<std::uint64_t>(i) + 1;
        elementwise_throw_domain_error(function, ": ", name, "[", index,
                                       "] is ", v, ", but must be ",
                                       must_be, "!");
      }
    }
  } else {
    for (Eigen::Index r = 0; r < xe.rows(); ++r) {
      for (Eigen::Index c = 0; c < xe.cols(); ++c) {
        const auto v = xe.coeff(r, c);
        if (__builtin_expect(!is_good(v), 0)) {
          const std::int64_t row = r + 1;
          const std::int64_t col = c + 1;
          elementwise_throw_domain_error(function, ": ", name, "[", row,
                                         ", ", col, "] is ", v,
                                         ", but must be ", must_be, "!");
        }
      }
    }
  }
}

}  // namespace internal
}  // namespace math
}  // namespace vela

#endif
