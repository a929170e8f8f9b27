#ifndef VELA_SERVICES_OPTIMIZE_LAPLACE_SAMPLE_HPP
#define VELA_SERVICES_OPTIMIZE_LAPLACE_SAMPLE_HPP

// Laplace sampling: draws from the normal approximation N(theta_hat,
// (-H)^-1) of the posterior at a mode theta_hat, with H the Hessian of the
// log density there (Bishop, Pattern Recognition and Machine Learning,
// Section 4.4). With -H = L L^T (Cholesky), theta = theta_hat + L^-T z for
// standard normal z has covariance L^-T L^-1 = (-H)^-1, and the
// approximation's log density at theta is, up to its constant,
//   log q = (theta - theta_hat)^T (H / 2) (theta - theta_hat) = -z^T z / 2.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/lib/vela_math/functor/finite_diff_hessian_auto.hpp"
#include "vela/lib/vela_math/rev.hpp"
#include "vela/services/util/create_rng.hpp"

#include <Eigen/Dense>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/variate_generator.hpp>
#include <exception>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace internal {

/**
 * The value of a functional of differentiable scalars at x, evaluated in a
 * nested scope of the tape that is released on every exit: a loop of many
 * evaluations keeps the tape's memory at the size of one.
 */
template <typename F>
double value_in_nested_scope(
    const F& f, const Eigen::Matrix<double, Eigen::Dynamic, 1>& x,
    Eigen::Matrix<vela::math::var, Eigen::Dynamic, 1>& x_var) {
  vela::math::start_nested();
  try {
    for (Eigen::Index i = 0; i < x.size(); ++i)
      x_var.coeffRef(i) = vela::math::var(x.coeff(i));
    const double value = f(x_var).val();
    vela::math::recover_memory_nested();
    return value;
  } catch (...) {
    vela::math::recover_memory_nested();
    throw;
  }
}

/**
 * The checks of laplace_sample's arguments that need no evaluation of the
 * model, in the order the service makes them.
 *
 * @throw std::domain_error for draws < 1 and for a mode whose size is not
 *   the model's number of unconstrained parameters
 */
template <typename Model>
void check_laplace_arguments(
    const Model& model,
    const Eigen::Matrix<double, Eigen::Dynamic, 1>& theta_hat, int draws) {
  if (draws < 1)
    throw std::domain_error("Number of draws must be > 0; found draws = "
                            + std::to_string(draws));

  std::vector<std::string> unc_param_names;
  model.unconstrained_param_names(unc_param_names, false, false);
  const Eigen::Index num_unc_params
      = static_cast<Eigen::Index>(unc_param_names.size());
  if (theta_hat.size() != num_unc_params)
    throw std::domain_error(
        "Specified mode is wrong size; expected "
        + std::to_string(num_unc_params)
        + " unconstrained parameters, but specified mode has size = "
        + std::to_string(theta_hat.size()));
}

/**
 * Writes `draws` rows "log_p__", "log_q__", constrained values drawn from
 * the normal approximation at the unconstrained mode theta_hat, after one
 * diagnostic record with the mode's log density ("lp_mode"), gradient and
 * finite-difference Hessian. log_p__ is the model's log density without
 * constants (with the Jacobian when `jacobian`), NaN unless calculate_lp;
 * log_q__ the approximation's, so log_p__ - log_q__ is an unnormalised log
 * importance ratio. The generator is stream 0 of the seed. refresh > 0
 * logs the stages and every refresh-th draw, 0 or less logs nothing.
 *
 * @throw std::domain_error for draws < 1, for a mode of the wrong size, and
 *   when the Hessian at the mode is not negative definite (no draw row is
 *   then written); the model's and the interrupt's exceptions pass on
 */
template <bool jacobian, typename Model>
void laplace_sample(const Model& model,
                    const Eigen::Matrix<double, Eigen::Dynamic, 1>& theta_hat,
                    int draws, bool calculate_lp, unsigned int random_seed,
                    int refresh, vela::callbacks::interrupt& interrupt,
                    vela::callbacks::logger& logger,
                    vela::callbacks::writer& sample_writer,
                    vela::callbacks::structured_writer& diagnostic_writer) {
  using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;
  using matrix_d = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
  using vector_v = Eigen::Matrix<vela::math::var, Eigen::Dynamic, 1>;

  check_laplace_arguments(model, theta_hat, draws);
  const Eigen::Index num_unc_params = theta_hat.size();

  std::vector<std::string> names{"log_p__", "log_q__"};
  model.constrained_param_names(names, true, true);
  sample_writer(names);

  // The model's messages while the log density is evaluated.
  std::stringstream log_density_msgs;
  const auto log_density = [&model, &log_density_msgs](vector_v& theta) {
    if constexpr (jacobian)
      return model.log_prob_propto_jacobian(theta, &log_density_msgs);
    else
      return model.log_prob_propto(theta, &log_density_msgs);
  };

  if (refresh > 0)
    logger.info("Calculating Hessian");
  interrupt();
  double log_p = 0;
  vector_d grad;
  matrix_d hessian;
  vela::math::internal::finite_diff_hessian_auto(log_density, theta_hat,
                                                 log_p, grad, hessian);
  if (refresh > 0 && log_density_msgs.str().length() > 0)
    logger.info(log_density_msgs);

  interrupt();
  diagnostic_writer.begin_record();
  diagnostic_writer.write("lp_mode", log_p);
  diagnostic_writer.write("gradient", grad);
  diagnostic_writer.write("Hessian", hessian);
  diagnostic_writer.end_record();

  interrupt();
  if (refresh > 0)
    logger.info("Calculating inverse of Cholesky factor");
  // At a saddle, a flat direction or a point that is not a mode, -H has no
  // Cholesky factor: the factorisation stops at a non-positive pivot (or
  // carries a NaN through), and every draw would be garbage.
  const Eigen::LLT<matrix_d> llt_neg_hessian(-hessian);
  const matrix_d L_neg_hessian = llt_neg_hessian.matrixL();
  if (llt_neg_hessian.info() != Eigen::Success || !L_neg_hessian.allFinite())
    throw std::domain_error(
        "The Hessian of the log density at the mode is not negative "
        "definite: the mode is not a local maximum, so there is no normal "
        "approximation to draw from.");

  interrupt();
  const matrix_d L_chol_inv = L_neg_hessian.inverse().transpose();

  interrupt();
  const matrix_d half_hessian = 0.5 * hessian;
  if (refresh > 0)
    logger.info("Generating draws");

  boost::random::mixmax rng = util::make_chain_rng(random_seed, 0);
  boost::variate_generator<boost::random::mixmax&,
                           boost::random::normal_distribution<>>
      std_normal_rng(rng, boost::random::normal_distribution<>());

  interrupt();
  vector_d z(num_unc_params);
  vector_d theta(num_unc_params);
  vector_d unc_diff(num_unc_params);
  vector_d half_hessian_diff(num_unc_params);
  vector_d constrained;
  vector_v theta_var(num_unc_params);
  std::vector<double> row(names.size());
  std::stringstream write_array_msgs;
  for (int n = 0; n < draws; ++n) {
    if (refresh > 0 && n % refresh == 0)
      logger.info("iteration: " + std::to_string(n));
    for (Eigen::Index i = 0; i < num_unc_params; ++i)
      z(i) = std_normal_rng();
    theta = theta_hat;
    theta.noalias() += L_chol_inv * z;

    write_array_msgs.str("");
    write_array_msgs.clear();
    model.write_array(rng, theta, constrained, true, true, &write_array_msgs);
    if (refresh > 0 && write_array_msgs.str().length() > 0)
      logger.info(write_array_msgs);

    // What the model prints here is not logged; emptied per draw, so that
    // a printing model does not grow the stream with the number of draws.
    log_density_msgs.str("");
    const double draw_log_p
        = calculate_lp ? value_in_nested_scope(log_density, theta, theta_var)
                       : std::numeric_limits<double>::quiet_NaN();
    unc_diff = theta - theta_hat;
    half_hessian_diff.noalias() = half_hessian * unc_diff;
    const double log_q = unc_diff.dot(half_hessian_diff);

    row.resize(2 + static_cast<std::size_t>(constrained.size()));
    row[0] = draw_log_p;
    row[1] = log_q;
    for (Eigen::Index i = 0; i < constrained.size(); ++i)
      row[2 + static_cast<std::size_t>(i)] = constrained(i);
    sample_writer(row);
    if (n + 1 < draws)
      interrupt();
  }
}

}  // namespace internal
}  // namespace services
}  // namespace vela

#endif
