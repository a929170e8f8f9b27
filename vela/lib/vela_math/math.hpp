#ifndef VELA_LIB_VELA_MATH_MATH_HPP
#define VELA_LIB_VELA_MATH_MATH_HPP

// The whole math library: checks, autodiff core, functions, densities and
// the gradient functional.
#include "vela/lib/vela_math/err.hpp"
#include "vela/lib/vela_math/rev.hpp"
#include "vela/lib/vela_math/fun/LDLT_factor.hpp"
#include "vela/lib/vela_math/fun/log_sum_exp.hpp"
#include "vela/lib/vela_math/fun/mdivide_left_ldlt.hpp"
#include "vela/lib/vela_math/fun/sum.hpp"
#include "vela/lib/vela_math/fun/to_matrix.hpp"
#include "vela/lib/vela_math/fun/value_of.hpp"
#include "vela/lib/vela_math/functor/gradient.hpp"
#include "vela/lib/vela_math/prob/diagonal_normal_pair.hpp"
#include "vela/lib/vela_math/prob/multi_normal_lpdf.hpp"
#include "vela/lib/vela_math/version.hpp"

#endif
