#include "vela/lib/vela_math/prob/diagonal_covariance.hpp"

#include "vela/lib/vela_math/err/check_ldlt_factor.hpp"
#include "vela/lib/vela_math/prob/multi_normal_lpdf.hpp"

#include <stdexcept>

namespace vela {
namespace math {

namespace {

const Eigen::Ref<const Eigen::VectorXd>& checked_form(
    const Eigen::Ref<const Eigen::VectorXd>& d) {
  if (!diagonal_ldlt_factor::applies_to(d.data(), d.size())) {
    throw std::invalid_argument(
        "diagonal_covariance: every entry must be NaN or a non-negative "
        "number");
  }
  return d;
}

}  // namespace

diagonal_covariance::diagonal_covariance(
    const Eigen::Ref<const Eigen::VectorXd>& d)
    : factor_(checked_form(d).data(), d.size()) {
  // The symmetry check cannot fail on a diagonal matrix (mirrored entries
  // are both +0); the factor check is run once as the density runs it,
  // keeping what it throws to throw it again on every evaluation.
  static constexpr const char* function = "multi_normal_lpdf";
  try {
    if (factor_.rows() > 0 && !factor_.passes_check()) {
      internal::throw_bad_ldlt(function, "LDLT_Factor of covariance parameter",
                               factor_.last_d());
    }
  } catch (const std::exception&) {
    check_failure_ = std::current_exception();
    return;
  }
  log_normalizer_ = internal::multi_normal_log_normalizer(factor_.vector_d());
}

void diagonal_covariance::rethrow_check_failure() const {
  if (check_failure_) {
    std::rethrow_exception(check_failure_);
  }
}

}  // namespace math
}  // namespace vela
