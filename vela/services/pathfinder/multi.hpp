#ifndef VELA_SERVICES_PATHFINDER_MULTI_HPP
#define VELA_SERVICES_PATHFINDER_MULTI_HPP

// Multi-path Pathfinder (Zhang et al., JMLR 23, 2022, Algorithm 1 with
// several initial points): independent single paths, their draws pooled
// and, when asked, resampled with Pareto-smoothed importance weights so
// that the pooled draws approximate the posterior rather than a mixture of
// the paths' approximations.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/pathfinder/single.hpp"
#include "vela/services/pathfinder/write_pooled_draws.hpp"

#include <Eigen/Dense>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vela {
namespace services {
namespace pathfinder {

/**
 * Runs `num_paths` single paths (path ids first_path_id + i) as tasks of
 * one parallel loop, pools the draws of those that succeed and writes them
 * to `parameter_writer`, resampled by Pareto-smoothed importance weights
 * when `psis_resample` and `calculate_lp` are both on. Each path writes its
 * own draws and diagnostics to its own writers. The pooled diagnostic
 * writer is taken for symmetry with the per-path ones; nothing is written
 * to it.
 *
 * @return 0; 70 when no path succeeds or an exception leaves a path (it is
 *   logged and the paths not yet started are not started)
 */
template <class Model, class DiagnosticWriter, class ParamWriter>
inline int pathfinder_lbfgs_multi(
    Model& model,
    const std::vector<std::shared_ptr<vela::io::var_context>>& init,
    unsigned int random_seed, unsigned int first_path_id, double init_radius,
    int history_size, double init_alpha, double tol_obj, double tol_rel_obj,
    double tol_grad, double tol_rel_grad, double tol_param,
    int num_iterations, int num_elbo_draws, int num_draws,
    int num_psis_draws, int num_paths, bool save_iterations, int refresh,
    vela::callbacks::interrupt& interrupt, vela::callbacks::logger& logger,
    std::vector<vela::callbacks::writer>& init_writers,
    std::vector<ParamWriter>& single_path_parameter_writer,
    std::vector<DiagnosticWriter>& single_path_diagnostic_writer,
    ParamWriter& parameter_writer, DiagnosticWriter& /* unused */,
    bool calculate_lp = true, bool psis_resample = true) {
  const auto start = std::chrono::steady_clock::now();

  const std::size_t paths = static_cast<std::size_t>(num_paths);
  std::vector<Eigen::ArrayXd> path_ratios(paths);
  std::vector<Eigen::MatrixXd> path_draws(paths);
  std::atomic<std::uint64_t> num_evals{0};
  try {
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<int>(0, num_paths, 1),
        [&](const tbb::blocked_range<int>& range) {
          for (int i = range.begin(); i != range.end(); ++i) {
            const std::size_t slot = static_cast<std::size_t>(i);
            auto result = pathfinder_lbfgs_single<true>(
                model, *init[slot], random_seed,
                first_path_id + static_cast<unsigned int>(i), init_radius,
                history_size, init_alpha, tol_obj, tol_rel_obj, tol_grad,
                tol_rel_grad, tol_param, num_iterations, num_elbo_draws,
                num_draws, save_iterations, refresh, interrupt, logger,
                init_writers[slot], single_path_parameter_writer[slot],
                single_path_diagnostic_writer[slot], calculate_lp);
            if (std::get<0>(result) != vela::services::OK) {
              logger.error("Pathfinder iteration: " + std::to_string(i)
                           + " failed.");
              continue;
            }
            path_ratios[slot] = std::move(std::get<1>(result));
            path_draws[slot] = std::move(std::get<2>(result));
            num_evals += std::get<3>(result);
          }
        },
        tbb::auto_partitioner(), context);
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return vela::services::SOFTWARE;
  }

  std::vector<const Eigen::ArrayXd*> ratios;
  std::vector<const Eigen::MatrixXd*> draws;
  for (std::size_t i = 0; i < paths; ++i) {
    if (path_ratios[i].size() > 0)
      ratios.push_back(&path_ratios[i]);
    if (path_draws[i].size() > 0)
      draws.push_back(&path_draws[i]);
  }
  const double pathfinders_time = internal::seconds_since(start);
  const auto resample_start = std::chrono::steady_clock::now();
  if (draws.empty()) {
    logger.info("No pathfinders ran successfully");
    return vela::services::SOFTWARE;
  }
  // The column names go with the draws: a run in which no path succeeds
  // writes nothing of its own to the pooled file.
  std::vector<std::string> names{"lp_approx__", "lp__"};
  model.constrained_param_names(names, true, true);
  parameter_writer.write_vector(names);
  if (refresh != 0)
    logger.info("Total log probability function evaluations:"
                + std::to_string(num_evals.load()));

  Eigen::Index total = 0;
  for (const Eigen::ArrayXd* r : ratios)
    total += r->size();
  Eigen::MatrixXd pooled(draws.front()->rows(), total);
  Eigen::Index column = 0;
  for (const Eigen::MatrixXd* d : draws) {
    pooled.middleCols(column, d->cols()) = *d;
    column += d->cols();
  }
  const bool resample = psis_resample && calculate_lp;
  Eigen::ArrayXd pooled_ratios;
  if (resample) {
    pooled_ratios.resize(total);
    Eigen::Index at = 0;
    for (const Eigen::ArrayXd* r : ratios) {
      pooled_ratios.segment(at, r->size()) = *r;
      at += r->size();
    }
  }
  internal::write_pooled_draws(pooled, pooled_ratios, resample,
                               num_psis_draws, random_seed, first_path_id,
                               pathfinders_time, resample_start,
                               parameter_writer, logger);
  return vela::services::OK;
}

}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
