#ifndef VELA_SERVICES_PATHFINDER_PATHFINDER_IMPL_HPP
#define VELA_SERVICES_PATHFINDER_PATHFINDER_IMPL_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/services/pathfinder/elbo_est.hpp"
#include "vela/services/pathfinder/taylor_approx.hpp"

#include <Eigen/Dense>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

/**
 * One iterate of a path: the normal approximation from the history and
 * the ELBO estimate of it.
 *
 * A std::domain_error, from the model in the estimate, from a history
 * without a pair or from a covariance that rounding has left without a
 * Cholesky factor, fails this iterate only: it is logged at warn level and
 * the iterate gets an empty approximation with ELBO -inf, so the path goes
 * on. Other exceptions pass.
 *
 * @param rng the path's generator
 * @param lp_fun (vector, std::ostream*) -> the model's full log density
 * @param constrain_fun passed along
 * @param alpha the diagonal of the initial inverse Hessian
 * @param x the iterate
 * @param g the gradient of -log p at x
 * @param Y gradient differences, n x m
 * @param S parameter differences, n x m; overwritten
 * @param num_elbo_draws draws of the estimate
 * @param iter_msg prefix of the iterate's log lines
 * @param logger the run's logger
 */
template <typename RNG, typename LPFun, typename ConstrainFun,
          typename Logger>
std::pair<taylor_approx_t, elbo_est_t> pathfinder_impl(
    RNG&& rng, LPFun&& lp_fun, ConstrainFun&& constrain_fun,
    const Eigen::VectorXd& alpha, const Eigen::VectorXd& x,
    const Eigen::VectorXd& g, const Eigen::Ref<const Eigen::MatrixXd>& Y,
    Eigen::Ref<Eigen::MatrixXd> S, std::size_t num_elbo_draws,
    const std::string& iter_msg, Logger&& logger) {
  try {
    taylor_approx_t approx = taylor_approximation(Y, S, alpha, x, g);
    elbo_est_t est = est_approx_draws<true>(lp_fun, constrain_fun, rng,
                                            approx, num_elbo_draws, alpha,
                                            iter_msg, logger, true);
    return {std::move(approx), std::move(est)};
  } catch (const std::domain_error& e) {
    logger.warn(iter_msg + "ELBO estimation failed " + " with error: "
                + e.what());
    return {taylor_approx_t{}, elbo_est_t{}};
  }
}

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
