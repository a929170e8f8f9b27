#ifndef VELA_SERVICES_UTIL_INITIALIZE_HPP
#define VELA_SERVICES_UTIL_INITIALIZE_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/chained_var_context.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/services/util/random_var_context.hpp"

#include <boost/random/mixmax.hpp>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace util {

namespace internal {

// A failure of the user's values or of the density that no other point can
// cure: the model's messages, then the reason; the caller rethrows.
inline void log_unrecoverable_init(const std::stringstream& msg,
                                   vela::callbacks::logger& logger) {
  if (msg.str().length() > 0)
    logger.info(msg);
  logger.error(
      "Unrecoverable error evaluating the log probability at the initial "
      "value.");
}

}  // namespace internal

/**
 * Finds the unconstrained point at which an algorithm starts. The user's
 * initial values (possibly none) are combined with random values for every
 * parameter the user left out; a point is accepted only when the log
 * density there is finite and its gradient can be computed and sums to a
 * finite number. With random values involved, up to 100 points are tried.
 *
 * Every attempt builds a fresh random context, so the generator advances by
 * one draw per unconstrained coordinate per attempt, even when the user gave
 * every parameter (unless the radius is 0).
 *
 * @tparam Jacobian include the log Jacobian of the parameter transforms
 *   (sampling, variational inference, diagnose) or not (optimization,
 *   Pathfinder)
 * @param model the model
 * @param init the user's constrained initial values, by parameter name
 * @param rng the chain's generator
 * @param init_radius R: random values are drawn on [-R, R); 0 starts every
 *   parameter the user did not give at unconstrained zero
 * @param print_timing log the gradient timing block for the accepted point
 * @param logger receives rejections at warn and failures at error
 * @param init_writer receives the accepted point as one values line
 * @return the accepted unconstrained point
 * @throw std::domain_error "Initialization failed." after every attempt was
 *   rejected; std::domain_error at once for a radius that is negative,
 *   infinite, not a number or too large to draw from; any exception that
 *   is not a rejection, unchanged
 */
template <bool Jacobian = true, typename Model, typename InitContext,
          typename RNG>
std::vector<double> initialize(Model& model, const InitContext& init,
                               RNG& rng, double init_radius,
                               bool print_timing,
                               vela::callbacks::logger& logger,
                               vela::callbacks::writer& init_writer) {
  std::vector<std::string> param_names;
  model.get_param_names(param_names, false, false);
  bool is_fully_initialized = true;
  bool any_initialized = false;
  for (const std::string& name : param_names) {
    is_fully_initialized &= init.contains_r(name);
    any_initialized |= init.contains_r(name);
  }
  const bool init_zero = (init_radius == 0);
  // Refused before any attempt: such a radius would make every attempt fail
  // (or the draw never return), which is a configuration error, not bad luck.
  if (!init_zero)
    vela::io::check_init_radius(init_radius);

  // 100 random points: enough that a model whose typical set covers a
  // reasonable part of [-2, 2]^n almost always starts.
  const int num_init_tries
      = (is_fully_initialized || init_zero) ? 1 : 100;
  std::vector<int> disc_vector;
  std::vector<double> unconstrained;

  const auto reject = [&logger](const std::exception& e) {
    logger.warn("Rejecting initial value:");
    logger.warn("  Error evaluating the log probability at the initial value.");
    logger.warn(e.what());
  };
  for (int num_init_tries_made = 0; num_init_tries_made < num_init_tries;
       ++num_init_tries_made) {
    std::stringstream msg;
    try {
      vela::io::random_var_context random_context(model, rng, init_radius,
                                                  init_zero);
      if (!any_initialized) {
        unconstrained = random_context.unconstrained_values();
      } else {
        vela::io::chained_var_context context(init, random_context);
        model.transform_inits(context, disc_vector, unconstrained, &msg);
      }
    } catch (const std::domain_error& e) {
      if (msg.str().length() > 0)
        logger.info(msg);
      reject(e);
      continue;
    } catch (const std::bad_alloc&) {
      throw;  // memory exhaustion passes to the caller unlogged
    } catch (const std::exception&) {
      internal::log_unrecoverable_init(msg, logger);
      throw;
    }

    msg.str("");
    double log_prob = 0;
    try {
      if (Jacobian)
        log_prob = model.log_prob_jacobian(unconstrained, disc_vector, &msg);
      else
        log_prob = model.log_prob(unconstrained, disc_vector, &msg);
      if (msg.str().length() > 0)
        logger.info(msg);
    } catch (const std::domain_error& e) {
      if (msg.str().length() > 0)
        logger.info(msg);
      reject(e);
      continue;
    } catch (const std::bad_alloc&) {
      throw;  // memory exhaustion passes to the caller unlogged
    } catch (const std::exception&) {
      internal::log_unrecoverable_init(msg, logger);
      throw;
    }
    if (!(std::fabs(log_prob) <= std::numeric_limits<double>::max())) {
      logger.warn("Rejecting initial value:");
      logger.warn(
          "  Log probability evaluates to log(0), i.e. negative infinity.");
      logger.warn("  Vela can't start sampling from this initial value.");
      continue;
    }

    std::stringstream log_prob_msg;
    std::vector<double> gradient;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
    try {
      start = std::chrono::steady_clock::now();
      vela::model::log_prob_grad<true, Jacobian>(model, unconstrained,
                                                 disc_vector, gradient,
                                                 &log_prob_msg);
      end = std::chrono::steady_clock::now();
    } catch (const std::bad_alloc&) {
      throw;  // memory exhaustion passes to the caller unlogged
    } catch (const std::exception& e) {
      if (log_prob_msg.str().length() > 0)
        logger.info(log_prob_msg);
      logger.error(e.what());
      throw;
    }
    if (log_prob_msg.str().length() > 0)
      logger.info(log_prob_msg);
    // Whole microseconds, so that the reported time does not pretend to a
    // resolution the clock read does not have.
    const double deltaT
        = std::chrono::duration_cast<std::chrono::microseconds>(end - start)
              .count()
          / 1000000.0;

    double gradient_sum = 0.0;
    for (double g : gradient)
      gradient_sum += g;
    if (!std::isfinite(gradient_sum)) {
      logger.warn("Rejecting initial value:");
      logger.warn("  Gradient evaluated at the initial value is not finite.");
      logger.warn("  Vela can't start sampling from this initial value.");
      continue;
    }

    if (print_timing) {
      logger.info("");
      std::stringstream msg1;
      msg1 << "Gradient evaluation took " << deltaT << " seconds";
      logger.info(msg1);
      std::stringstream msg2;
      msg2 << "1000 transitions using 10 leapfrog steps"
           << " per transition would take"
           << " " << 1e4 * deltaT << " seconds.";
      logger.info(msg2);
      logger.info("Adjust your expectations accordingly!");
      logger.info("");
      logger.info("");
    }
    init_writer(unconstrained);
    return unconstrained;
  }

  if (is_fully_initialized) {
    logger.info("");
    logger.error("User-specified initialization failed.");
    logger.error(
        " Try specifying new initial values,"
        " using partially specialized initialization,"
        " reducing the range of constrained values,"
        " or reparameterizing the model.");
  } else if (any_initialized) {
    logger.info("");
    std::stringstream msg;
    msg << "Partial user-specified initialization failed. "
           "Initialization of non user specified parameters "
           "between (-"
        << init_radius << ", " << init_radius << ") failed after"
        << " " << num_init_tries << " attempts. ";
    logger.error(msg);
    logger.error(
        " Try specifying full initial values,"
        " reducing the range of constrained values,"
        " or reparameterizing the model.");
  } else if (!init_zero) {
    logger.info("");
    std::stringstream msg;
    msg << "Initialization between (-" << init_radius << ", " << init_radius
        << ") failed after"
        << " " << num_init_tries << " attempts. ";
    logger.error(msg);
    logger.error(
        " Try specifying initial values,"
        " reducing ranges of constrained values,"
        " or reparameterizing the model.");
  } else {
    logger.info("");
    logger.error("Initial values of 0 failed to initialize.");
    logger.error(
        " Try specifying new initial values,"
        " using partially specialized initialization,"
        " reducing the range of constrained values,"
        " or reparameterizing the model.");
  }
  throw std::domain_error("Initialization failed.");
}

/**
 * The user's initial values read as `initialize` reads them, with
 * unconstrained zero for every parameter they leave out, and without any
 * evaluation of the density: what can be checked before a run starts. A
 * failure that the search treats as fatal (a value of the wrong size) is
 * logged as the search logs it and passes on; a std::domain_error, which
 * the search takes as a rejected point and answers with another, is left
 * to the search.
 *
 * @param point receives the unconstrained point when the result is true
 * @return whether the user gave any parameter and the model read the values
 * @throw the model's exceptions other than std::domain_error, unchanged
 */
template <typename Model, typename InitContext>
bool read_user_initial_values(Model& model, const InitContext& init,
                              vela::callbacks::logger& logger,
                              std::vector<double>& point) {
  std::vector<std::string> param_names;
  model.get_param_names(param_names, false, false);
  bool any_initialized = false;
  for (const std::string& name : param_names)
    any_initialized |= init.contains_r(name);
  if (!any_initialized)
    return false;

  std::stringstream msg;
  try {
    // With a radius of 0 the generator is never drawn from.
    boost::random::mixmax unused_rng;
    vela::io::random_var_context zeros(model, unused_rng, 0, true);
    vela::io::chained_var_context context(init, zeros);
    std::vector<int> disc_vector;
    model.transform_inits(context, disc_vector, point, &msg);
  } catch (const std::domain_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception&) {
    internal::log_unrecoverable_init(msg, logger);
    throw;
  }
  return true;
}

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
