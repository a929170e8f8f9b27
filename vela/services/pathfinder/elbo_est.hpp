#ifndef VELA_SERVICES_PATHFINDER_ELBO_EST_HPP
#define VELA_SERVICES_PATHFINDER_ELBO_EST_HPP

// Draws from a Pathfinder normal approximation q, with log q and the model's
// log p at every draw, and the Monte Carlo estimate of the evidence lower
// bound ELBO = E_q[log p(z) - log q(z)] that ranks the iterates of a path.

#include "vela/callbacks/logger.hpp"
#include "vela/services/pathfinder/taylor_approx.hpp"

#include <Eigen/Dense>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>

#include <cstddef>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

/** One ELBO estimate with the draws it was made from. */
struct elbo_est_t {
  /** The estimate; -inf for draws made without one. */
  double elbo = -std::numeric_limits<double>::infinity();
  /** Model log-density evaluations made for this record. */
  std::size_t eval_count = 0;
  /** The draws on the unconstrained scale, n x S, one column per draw. */
  Eigen::MatrixXd draws;
  /** S x 2: log q at each draw, then log p (NaN when not computed). */
  Eigen::ArrayXXd log_densities;
  /** log p - log q per draw. */
  Eigen::ArrayXd log_ratios;
};

/**
 * A rows x cols matrix of draws of the variate generator, filled in
 * column-major storage order, so column j takes the j-th block of `rows`
 * consecutive variates.
 */
template <typename Generator>
Eigen::MatrixXd generate_matrix(Generator& variate_generator,
                                Eigen::Index rows, Eigen::Index cols) {
  Eigen::MatrixXd u(rows, cols);
  double* data = u.data();
  for (Eigen::Index i = 0; i < rows * cols; ++i)
    data[i] = variate_generator();
  return u;
}

/**
 * Maps standard-normal draws u (n x S) to draws z = T u + x_center of
 * N(x_center, H) with T T^T = H: T = U^T in the dense form (H = U^T U);
 * T = Lambda^{1/2} (I + Q (U^T - I) Q^T) in the sparse form (K = U^T U),
 * for which T T^T = Lambda^{1/2} (I + Q (K - I) Q^T) Lambda^{1/2} = H since
 * Q^T Q = I. In both forms log |det T| = `logDetCholHk`.
 */
Eigen::MatrixXd approximate_samples(Eigen::MatrixXd&& u,
                                    const taylor_approx_t& approx);

/**
 * Draws S points from the approximation and evaluates them.
 *
 * log q(z_j) = -(|u_j|^2 + n log(2 pi)) / 2 - logDetCholHk for the
 * standard-normal source u_j of draw j, exact because z is an affine map
 * of u. With `calculate_lp`, log p(z_j) is the model's full log density
 * (constants and the Jacobian included); a draw the model refuses with
 * std::domain_error gets log p = -inf and still counts as an evaluation.
 *
 * @tparam ReturnElbo estimate the ELBO (the mean of the log ratios) or
 *   leave it at -inf
 * @param lp_fun (vector, std::ostream*) -> log p
 * @param constrain_fun not called here
 * @param rng advanced by n x S standard-normal draws
 * @param approx the approximation
 * @param num_samples S (at least 1 for an ELBO)
 * @param message_prefix put before the model's printed text when it is
 *   logged at info level
 * @param calculate_lp evaluate log p; otherwise it is NaN and no
 *   evaluation is counted
 * @throw whatever the model throws but std::domain_error
 */
template <bool ReturnElbo, typename LPF, typename ConstrainF,
          typename RNG, typename EigVec, typename Logger>
elbo_est_t est_approx_draws(LPF&& lp_fun, ConstrainF&& /* constrain_fun */,
                            RNG&& rng, const taylor_approx_t& approx,
                            std::size_t num_samples,
                            const EigVec& /* unused */,
                            const std::string& message_prefix,
                            Logger&& logger, bool calculate_lp) {
  const Eigen::Index n = approx.x_center.size();
  const Eigen::Index S = static_cast<Eigen::Index>(num_samples);
  boost::variate_generator<std::decay_t<RNG>&,
                           boost::normal_distribution<double>>
      unit_normal(rng, boost::normal_distribution<double>(0.0, 1.0));
  Eigen::MatrixXd u = generate_matrix(unit_normal, n, S);

  elbo_est_t est;
  est.log_densities.resize(S, 2);
  // log(2 pi)
  constexpr double log_two_pi = 1.8378770664093453;
  est.log_densities.col(0)
      = -0.5 * (u.colwise().squaredNorm().transpose().array()
                + static_cast<double>(n) * log_two_pi)
        - approx.logDetCholHk;
  est.draws = approximate_samples(std::move(u), approx);

  if (calculate_lp) {
    std::stringstream msg;
    Eigen::VectorXd draw(n);
    for (Eigen::Index j = 0; j < S; ++j) {
      draw = est.draws.col(j);
      ++est.eval_count;
      try {
        est.log_densities(j, 1) = lp_fun(draw, &msg);
      } catch (const std::domain_error&) {
        est.log_densities(j, 1) = -std::numeric_limits<double>::infinity();
      }
      if (msg.str().length() > 0) {
        logger.info(message_prefix + msg.str());
        msg.str("");
      }
    }
  } else {
    est.log_densities.col(1).setConstant(
        std::numeric_limits<double>::quiet_NaN());
  }
  est.log_ratios = est.log_densities.col(1) - est.log_densities.col(0);
  if (ReturnElbo)
    est.elbo = est.log_ratios.sum() / static_cast<double>(S);
  return est;
}

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
