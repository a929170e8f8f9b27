#ifndef VELA_LIB_VELA_MATH_FUN_LOG_SUM_EXP_HPP
#define VELA_LIB_VELA_MATH_FUN_LOG_SUM_EXP_HPP

namespace vela {
namespace math {

/**
 * log(exp(a) + exp(b)) without overflow: m + log1p(exp(s - m)) with m the
 * larger and s the smaller argument. log_sum_exp(-inf, b) is b, two +inf
 * give +inf, and a NaN argument gives NaN. Never throws.
 */
double log_sum_exp(double a, double b) noexcept;

}  // namespace math
}  // namespace vela

#endif
