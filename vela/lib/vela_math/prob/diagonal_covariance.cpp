#include "vela/lib/vela_math/prob/diagonal_covariance.hpp"

#include "vela/lib/vela_math/err/check_ldlt_factor.hpp"
#include "vela/lib/vela_math/err/check_symmetric.hpp"
#include "vela/lib/vela_math/prob/multi_normal_lpdf.hpp"

namespace vela {
namespace math {

diagonal_covariance::diagonal_covariance(
    const Eigen::Map<const Eigen::MatrixXd>& Sigma)
    : Sigma_(Sigma) {
  const Eigen::Index n = Sigma.rows();
  if (n != Sigma.cols()
      || !diagonal_ldlt_factor::applies_to(Sigma.data(), n)) {
    return;
  }
  // The checks that depend on Sigma alone, run once as the density runs
  // them, keeping what they throw to throw it again on every evaluation.
  static constexpr const char* function = "multi_normal_lpdf";
  Eigen::VectorXd d = Sigma.diagonal();
  factor_.emplace(d.data(), n);
  try {
    check_symmetric(function, "Covariance matrix", Sigma);
    if (n > 0 && !factor_->passes_check()) {
      internal::throw_bad_ldlt(function, "LDLT_Factor of covariance parameter",
                               factor_->last_d());
    }
  } catch (const std::exception&) {
    check_failure_ = std::current_exception();
    return;
  }
  log_normalizer_ = internal::multi_normal_log_normalizer(factor_->vector_d());
}

void diagonal_covariance::rethrow_check_failure() const {
  if (check_failure_) {
    std::rethrow_exception(check_failure_);
  }
}

}  // namespace math
}  // namespace vela
