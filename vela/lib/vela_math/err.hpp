#ifndef VELA_LIB_VELA_MATH_ERR_HPP
#define VELA_LIB_VELA_MATH_ERR_HPP

// Every argument check and thrower of the math library.
#include "vela/lib/vela_math/err/check_finite.hpp"
#include "vela/lib/vela_math/err/check_ldlt_factor.hpp"
#include "vela/lib/vela_math/err/check_less_or_equal.hpp"
#include "vela/lib/vela_math/err/check_not_nan.hpp"
#include "vela/lib/vela_math/err/check_pos_definite.hpp"
#include "vela/lib/vela_math/err/check_positive.hpp"
#include "vela/lib/vela_math/err/check_range.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/lib/vela_math/err/check_square_is_normal.hpp"
#include "vela/lib/vela_math/err/check_symmetric.hpp"
#include "vela/lib/vela_math/err/elementwise_throw_domain_error.hpp"
#include "vela/lib/vela_math/err/invalid_argument.hpp"
#include "vela/lib/vela_math/err/out_of_range.hpp"
#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include "vela/lib/vela_math/err/validate_non_negative_index.hpp"

#endif
