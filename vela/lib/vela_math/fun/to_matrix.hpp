#ifndef VELA_LIB_VELA_MATH_FUN_TO_MATRIX_HPP
#define VELA_LIB_VELA_MATH_FUN_TO_MATRIX_HPP

#include <Eigen/Core>
#include <vector>

namespace vela {
namespace math {

/**
 * The m by n matrix whose columns are consecutive runs of x (column-major
 * order). Throws std::invalid_argument
 * "to_matrix(array): rows * columns (<m*n>) and vector size (<size>) must
 * match in size" when m * n differs from x.size(), and for a negative m or
 * n.
 */
Eigen::MatrixXd to_matrix(const std::vector<double>& x, int m, int n);

}  // namespace math
}  // namespace vela

#endif
