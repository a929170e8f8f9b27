#ifndef VELA_LIB_VELA_MATH_PROB_DIAGONAL_NORMAL_PAIR_HPP
#define VELA_LIB_VELA_MATH_PROB_DIAGONAL_NORMAL_PAIR_HPP

#include "vela/lib/vela_math/prob/diagonal_covariance.hpp"
#include "vela/lib/vela_math/rev/callback_vari.hpp"
#include "vela/lib/vela_math/rev/chainable_stack.hpp"
#include "vela/lib/vela_math/rev/scalar_traits.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include <Eigen/Core>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace vela {
namespace math {

/**
 * The sum of two multivariate normal log densities with constant diagonal
 * covariances that share one vector theta, as the random variable of the
 * first and the location of the second:
 *
 *   multi_normal_lpdf(theta | mu, Sigma_1) + multi_normal_lpdf(y | theta, Sigma_2)
 *     = c_1 + c_2 - 1/2 sum_i (theta_i - mu_i)^2 / v1_i
 *                 - 1/2 sum_i (y_i - theta_i)^2 / v2_i,
 *
 * with c_k the constant terms of each density (dropped with propto) and
 * gradient (y - theta) / v2 - (theta - mu) / v1. The data, the reciprocals
 * 1/v and the constants are prepared once, so an evaluation is one pass
 * over the vectors, and on var one node whose reverse pass is one more.
 *
 * The checks of the two densities are not run on the way: a theta that
 * holds a NaN or an infinity makes the sum NaN or infinite, and only then
 * is theta looked at; such a point is declined, and so is every point
 * when the data would fail a check (no rows, a non-finite mu, a NaN y, a
 * covariance that fails its factor check) or hold a variance that is not
 * a normal double. The caller then evaluates the two densities one by
 * one, which report the failure with their messages. A finite theta whose
 * terms overflow gets the sum as computed, an infinity or a NaN.
 *
 * Each value agrees with the closed form to a few rounding errors: the
 * differences and products round once each, the reciprocal once (when a
 * variance is above 2^1022, where its reciprocal would be subnormal, the
 * pass divides by the variances instead), and the sums run in four
 * interleaved partial sums.
 */
class diagonal_normal_pair {
 public:
  /**
   * @throw std::invalid_argument when the sizes differ
   */
  diagonal_normal_pair(const Eigen::Ref<const Eigen::VectorXd>& mu,
                       const diagonal_covariance& sigma_1,
                       const Eigen::Ref<const Eigen::VectorXd>& y,
                       const diagonal_covariance& sigma_2);

  Eigen::Index size() const noexcept { return n_; }

  /**
   * Sets lp to the sum of the two densities at theta and returns true, or
   * returns false, leaving lp as it was and recording nothing on the tape
   * (it may take arena memory), when the point or the data are declined
   * (see above). With propto and theta of double the
   * sum is 0 for every point that the checks would accept.
   */
  template <bool propto, typename T_theta>
  bool try_lpdf(const Eigen::MatrixBase<T_theta>& theta,
                return_type_t<T_theta>& lp) const {
    if (!usable_ || theta.size() != n_) {
      return false;
    }
    const T_theta& t = theta.derived();
    if constexpr (!is_var<T_theta>::value) {
      if constexpr (propto) {
        // v * 0 is NaN exactly when v is infinite or NaN.
        if (!std::isfinite((t.array() * 0.0).sum())) {
          return false;
        }
        lp = 0.0;
        return true;
      } else {
        double q1 = 0.0;
        double q2 = 0.0;
        quadratic_forms<false>([&t](Eigen::Index i) { return t.coeff(i); },
                               q1, q2, nullptr);
        const double value = total<propto>(q1, q2);
        if (!std::isfinite(value) && !std::isfinite((t.array() * 0.0).sum())) {
          return false;
        }
        lp = value;
        return true;
      }
    } else {
      auto& arena = ChainableStack::instance_->arena;
      const std::size_t n = static_cast<std::size_t>(n_);
      auto** operands = arena.alloc_array<vari_value<double>*>(n);
      double* partials = arena.alloc_array<double>(n);
      double q1 = 0.0;
      double q2 = 0.0;
      quadratic_forms<true>(
          [&t, operands](Eigen::Index i) {
            vari_value<double>* vi = t.coeff(i).vi_;
            operands[i] = vi;
            return vi->val_;
          },
          q1, q2, partials);
      const double value = total<propto>(q1, q2);
      if (!std::isfinite(value) && !all_finite(operands, n)) {
        return false;
      }
      lp = var(make_callback_vari(
          value, [operands, partials, n](const vari_value<double>& node) {
            const double adj = node.adj_;
            for (std::size_t i = 0; i < n; ++i) {
              operands[i]->adj_ += partials[i] * adj;
            }
          }));
      return true;
    }
  }

 private:
  static bool all_finite(vari_value<double>* const* nodes, std::size_t n) {
    double zeros = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      zeros += nodes[i]->val_ * 0.0;
    }
    return std::isfinite(zeros);
  }

  template <bool propto>
  double total(double q1, double q2) const noexcept {
    if constexpr (propto) {
      return -0.5 * q1 + -0.5 * q2;
    } else {
      return (log_normalizer_1_ + -0.5 * q1) + (log_normalizer_2_ + -0.5 * q2);
    }
  }

  /**
   * q1 = sum (theta - mu)^2 / v1 and q2 = sum (y - theta)^2 / v2, theta_i
   * being value(i), and with_grad grad_i, the gradient of
   * -(q1 + q2)/2.
   */
  template <bool with_grad, typename Value>
  void quadratic_forms(Value value, double& q1, double& q2,
                       double* grad) const {
    if (divide_) {
      forms<true, with_grad>(value, q1, q2, grad);
    } else {
      forms<false, with_grad>(value, q1, q2, grad);
    }
  }

  template <bool divide, bool with_grad, typename Value>
  void forms(Value value, double& q1, double& q2, double* grad) const {
    const double* mu = mu_.data();
    const double* y = y_.data();
    const double* a1 = divide ? v1_.data() : w1_.data();
    const double* a2 = divide ? v2_.data() : w2_.data();
    // The terms of lane k (k = i mod 4) go to their own partial sums, kept
    // in registers.
    double s1_0 = 0.0, s1_1 = 0.0, s1_2 = 0.0, s1_3 = 0.0;
    double s2_0 = 0.0, s2_1 = 0.0, s2_2 = 0.0, s2_3 = 0.0;
    const auto term = [&](Eigen::Index i, double& sum1, double& sum2) {
      const double t = value(i);
      const double r1 = t - mu[i];
      const double r2 = y[i] - t;
      const double h1 = divide ? r1 / a1[i] : r1 * a1[i];
      const double h2 = divide ? r2 / a2[i] : r2 * a2[i];
      sum1 += r1 * h1;
      sum2 += r2 * h2;
      if constexpr (with_grad) {
        grad[i] = h2 - h1;
      }
    };
    Eigen::Index i = 0;
    for (; i + 4 <= n_; i += 4) {
      term(i, s1_0, s2_0);
      term(i + 1, s1_1, s2_1);
      term(i + 2, s1_2, s2_2);
      term(i + 3, s1_3, s2_3);
    }
    if (i < n_) {
      term(i, s1_0, s2_0);
    }
    if (i + 1 < n_) {
      term(i + 1, s1_1, s2_1);
    }
    if (i + 2 < n_) {
      term(i + 2, s1_2, s2_2);
    }
    q1 = (s1_0 + s1_1) + (s1_2 + s1_3);
    q2 = (s2_0 + s2_1) + (s2_2 + s2_3);
  }

  Eigen::Index n_;
  bool usable_;
  bool divide_;
  Eigen::VectorXd mu_;
  Eigen::VectorXd y_;
  // The variances and their reciprocals.
  Eigen::VectorXd v1_;
  Eigen::VectorXd v2_;
  Eigen::VectorXd w1_;
  Eigen::VectorXd w2_;
  double log_normalizer_1_;
  double log_normalizer_2_;
};

}  // namespace math
}  // namespace vela

#endif
