#include "vela/lib/vela_math/prob/diagonal_normal_pair.hpp"

#include <cmath>
#include <stdexcept>

namespace vela {
namespace math {

namespace {

Eigen::VectorXd diagonal_of(const diagonal_covariance& sigma) {
  const std::vector<double>& d = sigma.factor().diagonal();
  return Eigen::Map<const Eigen::VectorXd>(d.data(),
                                           static_cast<Eigen::Index>(d.size()));
}

}  // namespace

diagonal_normal_pair::diagonal_normal_pair(
    const Eigen::Ref<const Eigen::VectorXd>& mu,
    const diagonal_covariance& sigma_1,
    const Eigen::Ref<const Eigen::VectorXd>& y,
    const diagonal_covariance& sigma_2)
    : n_(mu.size()), usable_(false), divide_(false), mu_(mu), y_(y),
      v1_(diagonal_of(sigma_1)), v2_(diagonal_of(sigma_2)),
      w1_(v1_.cwiseInverse()), w2_(v2_.cwiseInverse()),
      log_normalizer_1_(sigma_1.log_normalizer()),
      log_normalizer_2_(sigma_2.log_normalizer()) {
  if (y_.size() != n_ || v1_.size() != n_ || v2_.size() != n_) {
    throw std::invalid_argument(
        "diagonal_normal_pair: the vectors and covariances must match in "
        "size");
  }
  // The densities would fail on such data; that is left to them. A
  // variance that is not a normal double is left to them too.
  usable_ = n_ > 0 && sigma_1.passes_check() && sigma_2.passes_check();
  for (Eigen::Index i = 0; usable_ && i < n_; ++i) {
    usable_ = std::isfinite(mu_[i]) && !std::isnan(y_[i])
              && std::isnormal(v1_[i]) && std::isnormal(v2_[i]);
  }
  for (Eigen::Index i = 0; i < n_; ++i) {
    divide_ = divide_ || !std::isnormal(w1_[i]) || !std::isnormal(w2_[i]);
  }
}

}  // namespace math
}  // namespace vela
