#ifndef VELA_MODEL_LOG_PROB_GRAD_HPP
#define VELA_MODEL_LOG_PROB_GRAD_HPP

#include "vela/lib/vela_math/rev.hpp"

#include <Eigen/Dense>
#include <cstddef>
#include <exception>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vela {
namespace model {
namespace internal {

/**
 * Calls the model's log density chosen by the two flags: with propto the
 * terms that do not depend on the parameters may be dropped, with the
 * Jacobian flag the log determinant of each parameter transform is added.
 * The remaining arguments (integer parameters for the std::vector forms,
 * then the message stream) pass through unchanged.
 */
template <bool propto, bool jacobian_adjust_transform, class M, class Vec,
          class... Args>
auto log_prob_dispatch(const M& model, Vec& params_r, Args&&... args) {
  if constexpr (propto && jacobian_adjust_transform)
    return model.log_prob_propto_jacobian(params_r,
                                          std::forward<Args>(args)...);
  else if constexpr (propto)
    return model.log_prob_propto(params_r, std::forward<Args>(args)...);
  else if constexpr (jacobian_adjust_transform)
    return model.log_prob_jacobian(params_r, std::forward<Args>(args)...);
  else
    return model.log_prob(params_r, std::forward<Args>(args)...);
}

/**
 * Refuses a point whose length is not the model's number of unconstrained
 * parameters: the gradient is read back per coordinate, so a longer vector
 * would read leaves that were never made and a shorter one would leave
 * gradient entries undefined.
 *
 * @throw std::invalid_argument when the lengths differ
 */
template <class M>
void check_unconstrained_length(const char* function, const M& model,
                                std::size_t length) {
  const std::size_t expected = model.num_unconstrained_params();
  if (length == expected)
    return;
  std::stringstream msg;
  msg << function << ": unconstrained parameter vector (" << length
      << ") and number of unconstrained parameters (" << expected
      << ") must match in size";
  throw std::invalid_argument(msg.str());
}

}  // namespace internal

/**
 * The log density and its gradient at an unconstrained point, computed at
 * the top level of the autodiff tape. The whole tape is emptied afterwards,
 * on success and whenever an exception passes, so this must not run while
 * a nested scope is open or while other nodes on the tape are still needed.
 *
 * @tparam propto drop terms that do not depend on the parameters
 * @tparam jacobian_adjust_transform add the log Jacobian of the transforms
 * @param model the model
 * @param params_r unconstrained values, one per unconstrained parameter
 * @param params_i integer parameters, passed through to the model
 * @param gradient output, resized to the number of parameters
 * @param msgs stream for text the model prints, may be null
 * @return the log density
 * @throw std::invalid_argument when params_r has the wrong length
 */
template <bool propto, bool jacobian_adjust_transform, class M>
double log_prob_grad(const M& model, const std::vector<double>& params_r,
                     std::vector<int>& params_i, std::vector<double>& gradient,
                     std::ostream* msgs = nullptr) {
  using vela::math::var;
  internal::check_unconstrained_length("log_prob_grad", model,
                                       params_r.size());
  try {
    // The handle vector is kept per thread: an optimizer evaluates
    // thousands of times at one size, and this keeps each evaluation free
    // of heap allocation. The function is never re-entered: it empties the
    // whole tape.
    thread_local std::vector<var> ad_params_r;
    ad_params_r.resize(params_r.size());
    // The leaves in one block of the tape.
    vela::math::vari_value<double>* const leaves
        = vela::math::internal::make_leaf_block(
            params_r.data(), params_r.size(), ad_params_r.data());
    var lp_ad
        = internal::log_prob_dispatch<propto, jacobian_adjust_transform>(
            model, ad_params_r, params_i, msgs);
    const double lp = lp_ad.val();
    vela::math::reverse_sweep(lp_ad);
    gradient.resize(params_r.size());
    for (std::size_t i = 0; i < params_r.size(); ++i)
      gradient[i] = leaves[i].adj_;
    vela::math::recover_memory();
    return lp;
  } catch (const std::exception&) {
    vela::math::recover_memory();
    throw;
  }
}

/**
 * The Eigen form of `log_prob_grad`, without integer parameters; the same
 * tape discipline applies.
 *
 * @throw std::invalid_argument when params_r has the wrong length
 */
template <bool propto, bool jacobian_adjust_transform, class M>
double log_prob_grad(const M& model,
                     const Eigen::Matrix<double, Eigen::Dynamic, 1>& params_r,
                     Eigen::Matrix<double, Eigen::Dynamic, 1>& gradient,
                     std::ostream* msgs = nullptr) {
  using vela::math::var;
  internal::check_unconstrained_length(
      "log_prob_grad", model, static_cast<std::size_t>(params_r.size()));
  try {
    thread_local Eigen::Matrix<var, Eigen::Dynamic, 1> ad_params_r;
    if (ad_params_r.size() != params_r.size()) {
      // Built, then swapped in: Eigen's resize is not exception-safe.
      Eigen::Matrix<var, Eigen::Dynamic, 1> fresh(params_r.size());
      ad_params_r.swap(fresh);
    }
    vela::math::vari_value<double>* const leaves
        = vela::math::internal::make_leaf_block(
            params_r.data(), static_cast<std::size_t>(params_r.size()),
            ad_params_r.data());
    var lp_ad
        = internal::log_prob_dispatch<propto, jacobian_adjust_transform>(
            model, ad_params_r, msgs);
    const double lp = lp_ad.val();
    vela::math::reverse_sweep(lp_ad);
    gradient.resize(params_r.size());
    for (Eigen::Index i = 0; i < params_r.size(); ++i)
      gradient(i) = leaves[i].adj_;
    vela::math::recover_memory();
    return lp;
  } catch (const std::exception&) {
    vela::math::recover_memory();
    throw;
  }
}

}  // namespace model
}  // namespace vela

#endif
