#include "vela/lib/vela_math/fun/to_matrix.hpp"

#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/lib/vela_math/err/invalid_argument.hpp"
#include <cstdint>

namespace vela {
namespace math {

Eigen::MatrixXd to_matrix(const std::vector<double>& x, int m, int n) {
  static constexpr const char* function = "to_matrix(array)";
  // Two negative dimensions would multiply to a positive count and pass the
  // size check, then index out of bounds.
  if (m < 0) {
    invalid_argument(function, "rows", m, "is ", ", but must be non-negative");
  }
  if (n < 0) {
    invalid_argument(function, "columns", n, "is ",
                     ", but must be non-negative");
  }
  // The product is formed in 64 bits so that it cannot wrap.
  const std::int64_t cells = static_cast<std::int64_t>(m) * n;
  check_size_match(function, "rows * columns", cells, "vector size", x.size());
  return Eigen::Map<const Eigen::MatrixXd>(x.data(), m, n);
}

}  // namespace math
}  // namespace vela
