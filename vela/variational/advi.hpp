#ifndef VELA_VARIATIONAL_ADVI_HPP
#define VELA_VARIATIONAL_ADVI_HPP

// Automatic differentiation variational inference (Kucukelbir, Tran,
// Ranganath, Gelman and Blei, 2017, JMLR 18(14)): a Gaussian q over the
// unconstrained parameters is fitted by stochastic gradient ascent on
//   ELBO(q) = E_q[log p(theta, y)] + H(q),
// with Monte Carlo gradients through the reparameterisation
// theta = transform(eta), eta ~ N(0, I), and an adaptive step size
//   rho_t = eta t^(-1/2) / (1 + sqrt(s_t)),
//   s_1 = g_1^2, s_t = 0.9 s_{t-1} + 0.1 g_t^2 (element-wise),
// the scale eta chosen from five candidates by a short trial of each
// (op. cit., sec. 3.3). Convergence is declared when the mean or the median
// of the recent relative ELBO changes falls below a tolerance.

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/lib/vela_math/err/check_finite.hpp"
#include "vela/lib/vela_math/err/check_positive.hpp"
#include "vela/lib/vela_math/err/check_size_match.hpp"
#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include "vela/model/message_buffer.hpp"

#include <Eigen/Dense>
#include <boost/circular_buffer.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace variational {

/**
 * The ADVI engine for one model, family Q (normal_meanfield or
 * normal_fullrank) and generator. It owns nothing: the model, the
 * parameter vector and the generator are the caller's and must outlive it.
 */
template <class Model, class Q, class BaseRNG>
class advi {
 public:
  /**
   * @param cont_params the initial unconstrained values: q starts as
   *   N(cont_params, I); fit_and_write leaves the fitted mean in it
   * @param n_monte_carlo_grad draws per ELBO gradient
   * @param n_monte_carlo_elbo draws per ELBO estimate
   * @param eval_elbo the ELBO is estimated every eval_elbo iterations
   * @param n_posterior_samples approximate draws written at the end
   * @throw std::domain_error when a count is not positive
   */
  advi(Model& model, Eigen::VectorXd& cont_params, BaseRNG& rng,
       int n_monte_carlo_grad, int n_monte_carlo_elbo, int eval_elbo,
       int n_posterior_samples)
      : model_(model),
        cont_params_(cont_params),
        rng_(rng),
        n_monte_carlo_grad_(n_monte_carlo_grad),
        n_monte_carlo_elbo_(n_monte_carlo_elbo),
        eval_elbo_(eval_elbo),
        n_posterior_samples_(n_posterior_samples) {
    static constexpr const char* function = "vela::variational::advi";
    vela::math::check_positive(function,
                               "Number of Monte Carlo samples for gradients",
                               n_monte_carlo_grad_);
    vela::math::check_positive(function,
                               "Number of Monte Carlo samples for ELBO",
                               n_monte_carlo_elbo_);
    vela::math::check_positive(function,
                               "Evaluate ELBO at every eval_elbo iteration",
                               eval_elbo_);
    vela::math::check_positive(function,
                               "Number of posterior samples for output",
                               n_posterior_samples_);
  }

  /**
   * Monte Carlo ELBO: mean over n_monte_carlo_elbo draws zeta ~ q of the
   * full log density log p(zeta, y) (constants and Jacobian included, on
   * doubles), plus H(q). A draw that the model rejects or that gives a
   * non-finite density is redrawn; as many rejections as draws wanted end
   * the estimate.
   *
   * @throw std::domain_error "... The number of dropped evaluations ..."
   *   at the limit; other exceptions of the model pass on unchanged
   */
  double calc_ELBO(const Q& variational,
                   vela::callbacks::logger& logger) const {
    static constexpr const char* function
        = "vela::variational::advi::calc_ELBO";
    Eigen::VectorXd zeta(variational.dimension());
    double sum = 0.0;
    int dropped = 0;
    for (int i = 0; i < n_monte_carlo_elbo_;) {
      zeta = variational.draw(rng_);
      try {
        vela::model::message_buffer messages;
        const double log_p
            = model_.log_prob_jacobian(zeta, &messages.stream());
        messages.log_to(logger);
        vela::math::check_finite(function, "log_prob", log_p);
        sum += log_p;
        ++i;
      } catch (const std::domain_error&) {
        if (++dropped >= n_monte_carlo_elbo_)
          vela::math::throw_domain_error(
              function, "The number of dropped evaluations",
              n_monte_carlo_elbo_, "has reached its maximum amount (",
              "). Your model may be either severely ill-conditioned or "
              "misspecified.");
      }
    }
    return sum / static_cast<double>(n_monte_carlo_elbo_)
           + variational.entropy();
  }

  /** The family's Monte Carlo ELBO gradient over n_monte_carlo_grad draws. */
  void calc_ELBO_grad(const Q& variational, Q& elbo_grad,
                      vela::callbacks::logger& logger) const {
    static constexpr const char* function
        = "vela::variational::advi::calc_ELBO_grad";
    vela::math::check_size_match(function, "Dimension of elbo_grad",
                                 elbo_grad.dimension(),
                                 "Dimension of variational q",
                                 variational.dimension());
    vela::math::check_size_match(function, "Dimension of variational q",
                                 variational.dimension(),
                                 "Dimension of variables in model",
                                 cont_params_.size());
    variational.calc_grad(elbo_grad, model_, cont_params_,
                          n_monte_carlo_grad_, rng_, logger);
  }

  /**
   * Chooses the step-size scale: each candidate 100, 10, 1, 0.1, 0.01 in
   * turn runs adapt_iterations ascent steps from the starting q, and the
   * ELBO after them is compared. The first candidate whose successor does
   * worse wins (the ELBO as a function of eta is taken to be unimodal);
   * otherwise the last, if it improves on the starting ELBO at all.
   * variational is back at the starting distribution on return.
   *
   * @throw std::domain_error when the starting ELBO cannot be computed or
   *   no candidate improves on it; errors other than std::domain_error of
   *   the gradient or the ELBO pass on
   */
  double adapt_eta(Q& variational, int adapt_iterations,
                   vela::callbacks::logger& logger) const {
    static constexpr const char* function
        = "vela::variational::advi::adapt_eta";
    vela::math::check_positive(function, "Number of adaptation iterations",
                               adapt_iterations);
    logger.info("Begin eta adaptation.");

    static constexpr int eta_sequence_size = 5;
    static constexpr double eta_sequence[eta_sequence_size]
        = {100, 10, 1, 0.1, 0.01};

    double elbo_init;
    try {
      elbo_init = calc_ELBO(variational, logger);
    } catch (const std::domain_error&) {
      const char* name
          = "Cannot compute ELBO using the initial variational distribution.";
      vela::math::throw_domain_error(
          function, name, "",
          "Your model may be either severely ill-conditioned or "
          "misspecified.");
    }

    const std::size_t n = model_.num_unconstrained_params();
    Q elbo_grad(n);
    Q history_grad_squared(n);
    double elbo = 0.0;
    double elbo_best = -std::numeric_limits<double>::max();
    double eta_best = 0.0;
    // In 64 bits: five times a large iteration count, and a hundred times
    // the progress count, overflow an int.
    const long long total
        = static_cast<long long>(eta_sequence_size) * adapt_iterations;
    const int width
        = static_cast<int>(std::ceil(std::log10(static_cast<double>(total))));

    for (int k = 0; k < eta_sequence_size; ++k) {
      const double eta = eta_sequence[k];
      for (int t = 1; t <= adapt_iterations; ++t) {
        const long long m = static_cast<long long>(k) * adapt_iterations + t;
        if (m == total || m == 1 || m % adapt_iterations == 0) {
          std::stringstream ss;
          ss << "Iteration: " << std::setw(width) << m << " / " << total
             << " [" << std::setw(3) << (100 * m) / total << "%] "
             << " (Adaptation)";
          logger.info(ss);
        }
        try {
          calc_ELBO_grad(variational, elbo_grad, logger);
        } catch (const std::domain_error&) {
          // A failed gradient is a step of zero length, not a failed trial.
          elbo_grad.set_to_zero();
        }
        step(variational, elbo_grad, history_grad_squared, eta, t);
      }

      try {
        elbo = calc_ELBO(variational, logger);
      } catch (const std::domain_error&) {
        elbo = -std::numeric_limits<double>::max();
      }

      bool done = false;
      if (elbo < elbo_best && elbo_best > elbo_init) {
        std::stringstream ss;
        ss << "Success!"
           << " Found best value [eta = " << eta_best << "]";
        if (k == eta_sequence_size - 1)
          ss << ".";
        else
          ss << " earlier than expected.";
        logger.info(ss);
        logger.info("");
        done = true;
      } else if (k < eta_sequence_size - 1) {
        elbo_best = elbo;
        eta_best = eta;
        history_grad_squared.set_to_zero();
      } else if (elbo > elbo_init) {
        eta_best = eta;
        std::stringstream ss;
        ss << "Success!"
           << " Found best value [eta = " << eta_best << "].";
        logger.info(ss);
        logger.info("");
        history_grad_squared.set_to_zero();
        done = true;
      } else {
        vela::math::throw_domain_error(
            function, "All proposed step-sizes", "",
            "failed. Your model may be either severely ill-conditioned or "
            "misspecified.");
      }
      variational = Q(cont_params_);
      if (done)
        break;
    }
    return eta_best;
  }

  /**
   * Stochastic gradient ascent from variational until the mean or the
   * median of the last W relative ELBO changes |(ELBO_prev - ELBO) / ELBO|
   * falls below tol_rel_obj, or max_iterations steps. W = the integer part
   * of max(0.1 max_iterations / eval_elbo, 2). Logs the progress table and
   * writes (iteration, seconds, ELBO) per ELBO estimate to
   * diagnostic_writer.
   *
   * @throw std::domain_error when eta, tol_rel_obj or max_iterations is not
   *   positive, and every failure of the gradient or the ELBO
   */
  void stochastic_gradient_ascent(Q& variational, double eta,
                                  double tol_rel_obj, int max_iterations,
                                  vela::callbacks::logger& logger,
                                  vela::callbacks::writer& diagnostic_writer)
      const {
    static constexpr const char* function
        = "vela::variational::advi::stochastic_gradient_ascent";
    vela::math::check_positive(function, "Eta stepsize", eta);
    vela::math::check_positive(function,
                               "Relative objective function tolerance",
                               tol_rel_obj);
    vela::math::check_positive(function, "Maximum iterations", max_iterations);

    const std::size_t n = model_.num_unconstrained_params();
    Q elbo_grad(n);
    Q history_grad_squared(n);
    double elbo = 0.0;
    double elbo_best = -std::numeric_limits<double>::max();
    double elbo_prev;
    const double cb_size
        = std::max(0.1 * max_iterations / eval_elbo_, 2.0);
    boost::circular_buffer<double> elbo_diff(
        static_cast<std::size_t>(cb_size));
    std::vector<double> sorted;  // reused for the median
    sorted.reserve(elbo_diff.capacity());

    logger.info("Begin stochastic gradient ascent.");
    logger.info(
        "  iter             ELBO   delta_ELBO_mean   delta_ELBO_med   notes ");
    const auto start = std::chrono::steady_clock::now();

    bool do_more_iterations = true;
    for (int t = 1; do_more_iterations; ++t) {
      calc_ELBO_grad(variational, elbo_grad, logger);
      step(variational, elbo_grad, history_grad_squared, eta, t);

      if (t % eval_elbo_ == 0) {
        elbo_prev = elbo;
        elbo = calc_ELBO(variational, logger);
        if (elbo > elbo_best)
          elbo_best = elbo;
        elbo_diff.push_back(rel_difference(elbo, elbo_prev));
        const double delta_mean
            = std::accumulate(elbo_diff.begin(), elbo_diff.end(), 0.0)
              / static_cast<double>(elbo_diff.size());
        sorted.assign(elbo_diff.begin(), elbo_diff.end());
        const auto middle = sorted.begin() + sorted.size() / 2;
        std::nth_element(sorted.begin(), middle, sorted.end());
        const double delta_median = *middle;

        std::stringstream ss;
        ss << "  " << std::setw(4) << t << "  " << std::right << std::fixed
           << std::setw(15) << std::setprecision(3) << elbo << "  "
           << std::setw(16) << std::setprecision(3) << delta_mean << "  "
           << std::setw(15) << std::setprecision(3) << delta_median;

        const auto now = std::chrono::steady_clock::now();
        const double elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(now
                                                                    - start)
                  .count()
              / 1000.0;
        diagnostic_writer(std::vector<double>{static_cast<double>(t),
                                              elapsed, elbo});

        if (delta_mean < tol_rel_obj) {
          ss << "   MEAN ELBO CONVERGED";
          do_more_iterations = false;
        }
        if (delta_median < tol_rel_obj) {
          ss << "   MEDIAN ELBO CONVERGED";
          do_more_iterations = false;
        }
        // Ten estimates in, changes of more than half the ELBO are no
        // longer the start's transient.
        if (t > 10LL * eval_elbo_
            && (delta_median > 0.5 || delta_mean > 0.5))
          ss << "   MAY BE DIVERGING... INSPECT ELBO";
        logger.info(ss);

        if (!do_more_iterations
            && rel_difference(elbo, elbo_best) > 0.05) {
          logger.info(
              "Informational Message: The ELBO at a previous iteration is "
              "larger than the ELBO upon convergence!");
          logger.info(
              "This variational approximation may not have converged to a "
              "good optimum.");
        }
      }

      if (t == max_iterations) {
        logger.info(
            "Informational Message: The maximum number of iterations is "
            "reached! The algorithm may not have converged.");
        logger.info(
            "This variational approximation is not guaranteed to be "
            "meaningful.");
        do_more_iterations = false;
      }
    }
  }

  /**
   * The whole run: the diagnostic header, eta adaptation when engaged, the
   * ascent, then the mean and n_posterior_samples draws of the fitted q to
   * parameter_writer, each row lp__ = 0, log_p__ (the model's full log
   * density with the Jacobian, 0 for the mean), log_g__ (the draw's log
   * standard-normal density without its constant, 0 for the mean) and the
   * constrained values.
   *
   * @return 0; failures are thrown
   */
  int fit_and_write(double eta, bool adapt_engaged, int adapt_iterations,
                    double tol_rel_obj, int max_iterations,
                    vela::callbacks::logger& logger,
                    vela::callbacks::writer& parameter_writer,
                    vela::callbacks::writer& diagnostic_writer) const {
    diagnostic_writer("iter,time_in_seconds,ELBO");

    Q variational(cont_params_);
    if (adapt_engaged) {
      eta = adapt_eta(variational, adapt_iterations, logger);
      parameter_writer("Stepsize adaptation complete.");
      std::stringstream ss;
      ss << "eta = " << eta;
      parameter_writer(ss.str());
    }

    stochastic_gradient_ascent(variational, eta, tol_rel_obj, max_iterations,
                               logger, diagnostic_writer);

    cont_params_ = variational.mean();
    std::vector<double> cont_vector(cont_params_.data(),
                                    cont_params_.data() + cont_params_.size());
    std::vector<int> disc_vector;
    std::vector<double> values;

    std::stringstream msg;
    model_.write_array(rng_, cont_vector, disc_vector, values, true, true,
                       &msg);
    if (msg.str().length() > 0)
      logger.info(msg);
    values.insert(values.begin(), {0, 0, 0});
    parameter_writer(values);

    logger.info("");
    std::stringstream ss;
    ss << "Drawing a sample of size " << n_posterior_samples_
       << " from the approximate posterior... ";
    logger.info(ss);

    double log_p = 0;
    double log_g = 0;
    for (int n = 0; n < n_posterior_samples_; ++n) {
      variational.draw_with_log_g(rng_, cont_params_, log_g);
      cont_vector.assign(cont_params_.data(),
                         cont_params_.data() + cont_params_.size());
      std::stringstream msg2;
      model_.write_array(rng_, cont_vector, disc_vector, values, true, true,
                         &msg2);
      log_p = model_.log_prob_jacobian(cont_params_, &msg2);
      if (msg2.str().length() > 0)
        logger.info(msg2);
      values.insert(values.begin(), {0, log_p, log_g});
      parameter_writer(values);
    }
    logger.info("COMPLETED.");
    return 0;
  }

 private:
  /** |(a - b) / a|, the relative change of the ELBO from b to a. */
  static double rel_difference(double a, double b) {
    return std::fabs((b - a) / a);
  }

  /**
   * One ascent step of length eta t^(-1/2) / (1 + sqrt(s_t)) along the
   * gradient, with s the running mean of squared gradients:
   *   s_1 = g_1^2, s_t = 0.9 s_{t-1} + 0.1 g_t^2.
   */
  static void step(Q& variational, const Q& elbo_grad, Q& history, double eta,
                   int t) {
    const double eta_scaled = eta / std::sqrt(static_cast<double>(t));
    variational.ascent_step(elbo_grad, history, eta_scaled, t == 1);
  }

  Model& model_;
  Eigen::VectorXd& cont_params_;
  BaseRNG& rng_;
  int n_monte_carlo_grad_;
  int n_monte_carlo_elbo_;
  int eval_elbo_;
  int n_posterior_samples_;
};

}  // namespace variational
}  // namespace vela

#endif
