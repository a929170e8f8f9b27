#ifndef VELA_SERVICES_PATHFINDER_SINGLE_HPP
#define VELA_SERVICES_PATHFINDER_SINGLE_HPP

// Single-path Pathfinder (Zhang, Carpenter, Gelman and Vehtari, JMLR 23,
// 2022, Algorithm 1): follow the L-BFGS path from an initial point towards
// a mode of the log density; at every iterate turn the recent history into
// a normal approximation of the posterior and estimate its ELBO; keep the
// approximation with the largest ELBO and draw from it.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/optimization/bfgs.hpp"
#include "vela/optimization/bfgs_options.hpp"
#include "vela/optimization/lbfgs_update.hpp"
#include "vela/optimization/step_status.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/pathfinder/elbo_est.hpp"
#include "vela/services/pathfinder/format.hpp"
#include "vela/services/pathfinder/pathfinder_impl.hpp"
#include "vela/services/pathfinder/taylor_approx.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"

#include <Eigen/Dense>
#include <boost/circular_buffer.hpp>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iomanip>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

/** What the multi-path runner receives from one path: the status, the log
    density ratio of every output draw, the output matrix (one column per
    draw: log q, log p, constrained values) and the evaluation count. */
using path_result = std::tuple<int, Eigen::ArrayXd, Eigen::MatrixXd,
                               std::size_t>;

/** The failure result of a path for the multi-path runner. */
inline path_result failed_path(std::size_t evals) {
  return {vela::services::SOFTWARE, Eigen::ArrayXd(0), Eigen::MatrixXd(0, 0),
          evals};
}

/**
 * The output matrix of the draws: rows log q, log p, then the constrained
 * values that `constrain_fun` writes for each draw.
 */
template <typename ConstrainFun, typename RNG>
void fill_output_columns(Eigen::MatrixXd& out, Eigen::Index first_column,
                         const elbo_est_t& est, Eigen::Index count,
                         ConstrainFun&& constrain_fun, RNG&& rng) {
  Eigen::VectorXd draw(est.draws.rows());
  Eigen::VectorXd constrained;
  for (Eigen::Index j = 0; j < count; ++j) {
    draw = est.draws.col(j);
    constrain_fun(rng, draw, constrained);
    out(0, first_column + j) = est.log_densities(j, 0);
    out(1, first_column + j) = est.log_densities(j, 1);
    out.col(first_column + j).tail(out.rows() - 2) = constrained;
  }
}

}  // namespace internal

/**
 * Runs one Pathfinder path and writes its draws.
 *
 * The path minimises f = -log p (constants dropped, Jacobian included)
 * with L-BFGS, one iteration per step; after each accepted iteration the
 * last `history_size` difference pairs with positive curvature s . y
 * define the normal approximation N(x - H g, H) and its ELBO is estimated
 * from `num_elbo_draws` draws; an iterate before the first such pair has
 * no approximation and counts as one whose estimate failed, so a path
 * from a stationary start fails. The draws of the approximation with the
 * largest ELBO (topped up to `num_draws`) go to the parameter writer as
 * rows of log q ("lp_approx__"), log p ("lp__") and the constrained
 * values.
 *
 * @tparam ReturnLpSamples false: the service, returning the status;
 *   true: return the status, log ratios, output matrix and evaluation count
 *   for the multi-path runner
 * @return 0, or 70 after a logged failure; see `internal::path_result` for
 *   the tuple form
 * @throw std::runtime_error "Error evaluating initial BFGS point." when the
 *   start cannot be evaluated; whatever the interrupt or the minimiser's
 *   step throws; the tuple form also rethrows an exception of an
 *   iteration's approximation or estimate after recording it
 */
template <bool ReturnLpSamples = false, class Model, class DiagnosticWriter,
          class ParamWriter>
inline std::conditional_t<ReturnLpSamples, internal::path_result, int>
pathfinder_lbfgs_single(
    Model& model, const vela::io::var_context& init, unsigned int random_seed,
    unsigned int path, double init_radius, int history_size,
    double init_alpha, double tol_obj, double tol_rel_obj, double tol_grad,
    double tol_rel_grad, double tol_param, int num_iterations,
    int num_elbo_draws, int num_draws, bool save_iterations, int refresh,
    vela::callbacks::interrupt& interrupt, vela::callbacks::logger& logger,
    vela::callbacks::writer& init_writer, ParamWriter& parameter_writer,
    DiagnosticWriter& diagnostic_writer, bool calculate_lp = true) {
  using internal::format_f;
  const auto start_time = std::chrono::steady_clock::now();
  const auto fail = [](std::size_t evals) {
    if constexpr (ReturnLpSamples)
      return internal::failed_path(evals);
    else
      return static_cast<int>(vela::services::SOFTWARE);
  };

  boost::random::mixmax rng = vela::services::util::make_chain_rng(
      random_seed, path);
  std::vector<double> x0;
  try {
    x0 = vela::services::util::initialize<false>(
        model, init, rng, init_radius, false, logger, init_writer);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return fail(0);
  }

  std::stringstream lbfgs_ss;
  vela::optimization::LSOptions<double> ls_opts;
  ls_opts.sufficient_decrease = 1e-4;
  ls_opts.curvature = 0.9;
  ls_opts.initial_step = init_alpha;
  ls_opts.minimum_step = 1e-12;
  ls_opts.max_iterations = 20;
  ls_opts.max_restarts = 10;
  vela::optimization::ConvergenceOptions<double> conv_opts;
  conv_opts.max_iterations = static_cast<std::size_t>(num_iterations);
  conv_opts.param_tolerance = tol_param;
  conv_opts.objective_tolerance = tol_obj;
  conv_opts.relative_objective_tolerance = tol_rel_obj;
  conv_opts.objective_scale = 1.0;
  conv_opts.gradient_tolerance = tol_grad;
  conv_opts.relative_gradient_tolerance = tol_rel_grad;
  const std::size_t capacity = static_cast<std::size_t>(history_size);
  vela::optimization::BFGSLineSearch<
      Model, vela::optimization::LBFGSUpdate<>, double, Eigen::Dynamic, true>
      lbfgs(model, x0, std::vector<int>(), ls_opts, conv_opts,
            vela::optimization::LBFGSUpdate<>(capacity), &lbfgs_ss);

  const std::string path_prefix = "Path [" + std::to_string(path) + "] :";
  if (refresh != 0)
    logger.info(path_prefix + "Initial log joint density = "
                + format_f(lbfgs.logp()));

  std::vector<std::string> names{"lp_approx__", "lp__"};
  model.constrained_param_names(names, true, true);
  parameter_writer(names);

  const auto lp_fun = [&model](auto& u, std::ostream* msgs) {
    return model.log_prob_jacobian(u, msgs);
  };
  const auto constrain_fun = [&model](auto& rng_, auto& unconstrained,
                                      auto& constrained) {
    model.write_array(rng_, unconstrained, constrained, true, true, nullptr);
  };

  const Eigen::Index n = static_cast<Eigen::Index>(x0.size());
  boost::circular_buffer<Eigen::VectorXd> S_history(capacity);
  boost::circular_buffer<Eigen::VectorXd> Y_history(capacity);
  Eigen::VectorXd stored_x = lbfgs.curr_x();
  Eigen::VectorXd stored_g = lbfgs.curr_g();
  Eigen::VectorXd alpha = Eigen::VectorXd::Ones(n);
  internal::elbo_est_t best_est;
  internal::taylor_approx_t best_approx;
  std::int64_t best_iteration = -1;
  Eigen::MatrixXd Ymat(n, history_size);
  Eigen::MatrixXd Smat(n, history_size);
  std::size_t num_evals = lbfgs.grad_evals();
  const std::string header
      = path_prefix
        + " Iter      log prob        ||dx||      ||grad||     alpha      "
          "alpha0      # evals       ELBO    Best ELBO        Notes \n";
  if (save_iterations) {
    diagnostic_writer.begin_record();
    diagnostic_writer.begin_record("0");
    diagnostic_writer.write("iter", 0);
    diagnostic_writer.write("unconstrained_parameters", stored_x);
    diagnostic_writer.write("grads", stored_g);
    diagnostic_writer.end_record();
  }
  const auto flush_messages = [&lbfgs_ss, &logger]() {
    if (lbfgs_ss.str().length() > 0) {
      logger.info(lbfgs_ss);
      lbfgs_ss.str("");
    }
  };

  int status = 0;
  Eigen::VectorXd s(n), y(n);
  while (status == 0) {
    std::stringstream row;
    interrupt();
    status = lbfgs.step();
    const std::size_t k = lbfgs.iter_num();
    const bool print
        = refresh > 0
          && (status != 0 || !lbfgs.note().empty()
              || (k + 1) % static_cast<std::size_t>(refresh) == 0);
    if (print) {
      row << std::scientific << std::setprecision(3);
      row << std::setw(15) << k << std::setw(16) << lbfgs.logp()
          << std::setw(15) << lbfgs.prev_step_size() << std::setw(12)
          << lbfgs.grad_norm() << std::setw(13) << lbfgs.alpha()
          << std::setw(11) << lbfgs.alpha0();
    }
    // Only a pair with positive, finite curvature enters the history: with
    // s . y <= 0 (a step along which the gradient did not grow, such as the
    // zero step from an exact mode) the compact form divides by zero.
    bool keep_pair = false;
    if (status != vela::optimization::TERM_LSFAIL) {
      s = lbfgs.curr_x() - stored_x;
      y = lbfgs.curr_g() - stored_g;
      const double sy = s.dot(y);
      keep_pair = sy > 0 && std::isfinite(sy);
    }
    const std::size_t m
        = std::min(S_history.size() + (keep_pair ? 1 : 0), capacity);
    if (save_iterations) {
      diagnostic_writer.begin_record(std::to_string(k));
      diagnostic_writer.write("iter", k);
      diagnostic_writer.write("unconstrained_parameters", stored_x);
      diagnostic_writer.write("grads", stored_g);
      diagnostic_writer.write("history_size", m);
    }
    if (status == vela::optimization::TERM_LSFAIL) {
      if (print) {
        row << std::setw(10) << num_evals << std::setw(11)
            << std::numeric_limits<double>::quiet_NaN() << std::setw(11)
            << best_est.elbo;
        logger.info(header + row.str());
      }
      if (save_iterations) {
        diagnostic_writer.write("lbfgs_success", false);
        diagnostic_writer.write("pathfinder_success", false);
        diagnostic_writer.write("lbfgs_note", lbfgs_ss.str());
        diagnostic_writer.end_record();
      }
      flush_messages();
      if (save_iterations)
        diagnostic_writer.end_record();
      const std::string message
          = "Optimization terminated with error: "
            + vela::optimization::step_status_message(status);
      if (k <= 1) {
        logger.error(message
                     + " Optimization failed to start, pathfinder cannot be "
                       "run.");
        return fail(num_evals);
      }
      logger.warn(message
                  + " Vela will still attempt pathfinder but may fail or "
                    "produce incorrect results.");
      break;
    }
    try {
      if (keep_pair) {
        S_history.push_back(s);
        Y_history.push_back(y);
      }
      stored_x = lbfgs.curr_x();
      stored_g = lbfgs.curr_g();
      // The diagonal update of the initial inverse Hessian (Zhang et al.
      // 2022, Algorithm 2) from the newest pair, when its curvature is
      // positive and not absurdly large relative to |y|^2.
      const double d = y.dot(s);
      if (d > 0 && std::fabs(y.dot(y) / d) <= 1e12) {
        const double a = (alpha.array() * y.array().square()).sum();
        const double b = (s.array().square() / alpha.array()).sum();
        alpha = (d
                 / (a / alpha.array() + y.array().square()
                    - (a / b) * (s.array() / alpha.array()).square()))
                    .matrix();
      }
      for (std::size_t j = 0; j < m; ++j) {
        Ymat.col(static_cast<Eigen::Index>(j)) = Y_history[j];
        Smat.col(static_cast<Eigen::Index>(j)) = S_history[j];
      }
      const std::string iter_msg
          = path_prefix + "Iter: [" + std::to_string(k) + "] ";
      auto result = internal::pathfinder_impl(
          rng, lp_fun, constrain_fun, alpha, lbfgs.curr_x(), lbfgs.curr_g(),
          Ymat.leftCols(static_cast<Eigen::Index>(m)),
          Smat.leftCols(static_cast<Eigen::Index>(m)),
          static_cast<std::size_t>(num_elbo_draws), iter_msg, logger);
      num_evals += result.second.eval_count;
      const double elbo = result.second.elbo;
      // Strictly greater: a tie keeps the earlier iterate, NaN never wins.
      const bool is_best = elbo > best_est.elbo;
      if (is_best) {
        best_est = std::move(result.second);
        best_approx = std::move(result.first);
        best_iteration = static_cast<std::int64_t>(k);
      }
      if (print) {
        row << std::setw(10) << num_evals << std::setw(11) << elbo
            << std::setw(11) << best_est.elbo << std::setw(18)
            << lbfgs.note();
        logger.info(header + row.str());
      }
      if (save_iterations) {
        const internal::taylor_approx_t& approx
            = is_best ? best_approx : result.first;
        diagnostic_writer.write("lbfgs_success", true);
        diagnostic_writer.write("pathfinder_success", true);
        diagnostic_writer.write("x_center", approx.x_center);
        diagnostic_writer.write("logDetCholHk", approx.logDetCholHk);
        diagnostic_writer.write("L_approx", approx.L_approx);
        diagnostic_writer.write("Qk", approx.Qk);
        diagnostic_writer.write("alpha", approx.alpha);
        diagnostic_writer.write("full", approx.full);
        diagnostic_writer.write("lbfgs_note", lbfgs_ss.str());
        diagnostic_writer.end_record();
      }
      flush_messages();
    } catch (const std::exception& e) {
      if (save_iterations) {
        diagnostic_writer.write("lbfgs_success", true);
        diagnostic_writer.write("pathfinder_success", false);
        diagnostic_writer.write("lbfgs_note", lbfgs_ss.str());
        diagnostic_writer.write("pathfinder_error", std::string(e.what()));
        diagnostic_writer.end_record();
        diagnostic_writer.end_record();
      }
      flush_messages();
      if constexpr (ReturnLpSamples) {
        throw;
      } else {
        // Memory exhaustion passes unlogged; its record above is closed
        // all the same, so that the diagnostic file stays JSON.
        if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
          throw;
        logger.error(e.what());
        return fail(num_evals);
      }
    }
    if (status != 0 && save_iterations)
      diagnostic_writer.end_record();
  }

  if (best_iteration == -1) {
    logger.error(path_prefix
                 + "Failure: None of the LBFGS iterations completed "
                   "successfully");
    // A step accepted by the Wolfe line search has s . y > 0 unless it is
    // the zero step: a path without any pair never left its start, where
    // the gradient is 0.
    if (S_history.empty())
      logger.error(path_prefix
                   + "The start point is a stationary point of the log "
                     "density, so L-BFGS saw no curvature and there is no "
                     "normal approximation to draw from.");
    return fail(num_evals);
  }
  if (refresh != 0)
    logger.info(path_prefix + "Best Iter: [" + std::to_string(best_iteration)
                + "] ELBO (" + format_f(best_est.elbo) + ")"
                + " evaluations: (" + std::to_string(num_evals) + ")");

  const Eigen::Index num_constrained
      = static_cast<Eigen::Index>(names.size()) - 2;
  const Eigen::Index elbo_draws = best_est.draws.cols();
  const int remaining = num_draws - static_cast<int>(elbo_draws);
  Eigen::MatrixXd output;
  Eigen::ArrayXd log_ratios;
  const auto elbo_draws_only = [&](Eigen::Index count) {
    output.resize(2 + num_constrained, count);
    internal::fill_output_columns(output, 0, best_est, count, constrain_fun,
                                  rng);
    log_ratios = best_est.log_ratios.head(count);
  };
  if (remaining <= 0) {
    elbo_draws_only(num_draws);
  } else {
    try {
      internal::elbo_est_t extra = internal::est_approx_draws<false>(
          lp_fun, constrain_fun, rng, best_approx,
          static_cast<std::size_t>(remaining), alpha, path_prefix, logger,
          calculate_lp);
      output.resize(2 + num_constrained, elbo_draws + remaining);
      internal::fill_output_columns(output, 0, best_est, elbo_draws,
                                    constrain_fun, rng);
      internal::fill_output_columns(output, elbo_draws, extra, remaining,
                                    constrain_fun, rng);
      log_ratios.resize(elbo_draws + remaining);
      log_ratios << best_est.log_ratios, extra.log_ratios;
    } catch (const std::domain_error& e) {
      logger.warn(path_prefix
                  + "Final sampling approximation failed with error: "
                  + e.what());
      logger.info(path_prefix
                  + "Returning the approximate samples used for ELBO "
                    "calculation: "
                  + e.what());
      elbo_draws_only(elbo_draws);
    }
  }
  parameter_writer(output);
  parameter_writer();
  const double seconds
      = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_time)
            .count()
        / 1000.0;
  parameter_writer("Elapsed Time: " + format_f(seconds)
                   + " seconds (Pathfinder)");
  parameter_writer();
  if constexpr (ReturnLpSamples)
    return internal::path_result{vela::services::OK, std::move(log_ratios),
                                 std::move(output), num_evals};
  else
    return static_cast<int>(vela::services::OK);
}

}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
