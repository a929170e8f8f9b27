#include "vela/services/sample/hmc_chains.hpp"

#include "vela/mcmc/adapt_dense_e_nuts.hpp"
#include "vela/mcmc/adapt_dense_e_static_hmc.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_static_hmc.hpp"
#include "vela/mcmc/adapt_unit_e_nuts.hpp"
#include "vela/mcmc/adapt_unit_e_static_hmc.hpp"
#include "vela/mcmc/dense_e_nuts.hpp"
#include "vela/mcmc/dense_e_static_hmc.hpp"
#include "vela/mcmc/diag_e_nuts.hpp"
#include "vela/mcmc/diag_e_static_hmc.hpp"
#include "vela/mcmc/unit_e_nuts.hpp"
#include "vela/mcmc/unit_e_static_hmc.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/sample/check_chain_vectors.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"
#include "vela/services/util/read_inv_metric.hpp"
#include "vela/services/util/run_adaptive_sampler.hpp"
#include "vela/services/util/run_sampler.hpp"
#include "vela/services/util/validate_inv_metric.hpp"

#include <boost/random/mixmax.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

namespace vela {
namespace services {
namespace sample {

namespace {

using model_t = model::model_base;
using rng_t = boost::random::mixmax;

/** A sampler class with the choices that picked it, for what depends on
    them at compile time (the setters each class has). */
template <class Sampler, hmc_engine Engine, hmc_metric Metric, bool Adapt>
struct kind {
  using sampler = Sampler;
  static constexpr hmc_engine engine = Engine;
  static constexpr hmc_metric metric = Metric;
  static constexpr bool adapt = Adapt;
  static constexpr bool adapt_metric = Adapt && Metric != hmc_metric::unit;
};

/**
 * Chain i's inverse metric: the caller's, read and validated, which throws
 * std::domain_error "Initialization failure" after logging why; or, when
 * the caller gave none, the unit default (n ones, or the identity), which
 * needs no check.
 */
template <hmc_metric Metric>
auto chain_inv_metric(const per_chain<const io::var_context>& input,
                      std::size_t i, std::size_t num_params,
                      callbacks::logger& logger) {
  const auto n = static_cast<Eigen::Index>(num_params);
  if constexpr (Metric == hmc_metric::diag) {
    if (!input.given())
      return Eigen::VectorXd::Ones(n).eval();
    Eigen::VectorXd inv_metric
        = util::read_diag_inv_metric(input[i], num_params, logger);
    util::validate_diag_inv_metric(inv_metric, logger);
    return inv_metric;
  } else {
    if (!input.given())
      return Eigen::MatrixXd::Identity(n, n).eval();
    Eigen::MatrixXd inv_metric
        = util::read_dense_inv_metric(input[i], num_params, logger);
    util::validate_dense_inv_metric(inv_metric, logger);
    return inv_metric;
  }
}

/**
 * Applies the settings to a freshly built sampler, in this order: step size
 * (with the integration time for static HMC), jitter, tree depth, then the
 * dual-averaging parameters and the window schedule. A value outside its
 * range leaves the sampler's default in place.
 */
template <class Kind>
void configure_sampler(typename Kind::sampler& sampler, const hmc_settings& s,
                       callbacks::logger& logger) {
  if constexpr (Kind::engine == hmc_engine::nuts) {
    if (s.stepsize > 0)
      sampler.set_nominal_stepsize(s.stepsize);
  } else {
    if (s.stepsize > 0 && s.int_time > 0)
      sampler.set_nominal_stepsize_and_T(s.stepsize, s.int_time);
  }
  if (s.stepsize_jitter > 0 && s.stepsize_jitter < 1)
    sampler.set_stepsize_jitter(s.stepsize_jitter);
  if constexpr (Kind::engine == hmc_engine::nuts) {
    if (s.max_depth > 0)
      sampler.set_max_depth(s.max_depth);
  }
  if constexpr (Kind::adapt) {
    // Dual averaging shrinks log step sizes towards mu = log(10 eps0), a
    // step size ten times the first, which favours larger steps early on.
    // For a step size the sampler refused (not positive), eps0 is the one it
    // kept, so mu stays finite.
    const double eps0
        = s.stepsize > 0 ? s.stepsize : sampler.get_nominal_stepsize();
    auto& step_adaptation = sampler.get_step_adaptation();
    step_adaptation.set_mu(std::log(10 * eps0));
    step_adaptation.set_delta(s.delta);
    step_adaptation.set_gamma(s.gamma);
    step_adaptation.set_kappa(s.kappa);
    step_adaptation.set_t0(s.t0);
  }
  if constexpr (Kind::adapt_metric) {
    sampler.get_metric_adaptation().set_window_params(
        s.num_warmup, s.init_buffer, s.term_buffer, s.window, logger);
  }
}

/** What run_hmc_chains was given for each chain. */
struct chains_io {
  const per_chain<const io::var_context>& init;
  const per_chain<const io::var_context>& inv_metric;
  const per_chain<callbacks::writer>& init_writer;
  const per_chain<callbacks::writer>& sample_writer;
  const per_chain<callbacks::writer>& diagnostic_writer;
  const per_chain<callbacks::structured_writer>& metric_writer;
};

/** run_hmc_chains for one sampler class. */
template <class Kind>
int run_chains(model_t& model, std::size_t num_chains, const hmc_settings& s,
               const chains_io& io, callbacks::interrupt& interrupt,
               callbacks::logger& logger, loop_failure on_failure) {
  using Sampler = typename Kind::sampler;
  // The samplers keep references to the model and to their generators, so
  // no vector may move its elements once the first chain is prepared.
  std::vector<rng_t> rngs;
  std::vector<std::vector<double>> cont_vectors;
  std::vector<Sampler> samplers;
  rngs.reserve(num_chains);
  cont_vectors.reserve(num_chains);
  samplers.reserve(num_chains);
  if (num_chains == 0)
    return return_code::OK;

  const std::size_t num_params = model.num_unconstrained_params();
  try {
    for (std::size_t i = 0; i < num_chains; ++i) {
      rngs.push_back(util::make_chain_rng(
          s.random_seed, s.chain + static_cast<unsigned int>(i)));
      cont_vectors.push_back(util::initialize(model, io.init[i], rngs[i],
                                              s.init_radius, true, logger,
                                              io.init_writer[i]));
      if constexpr (Kind::metric == hmc_metric::unit) {
        samplers.emplace_back(model, rngs[i]);
      } else {
        auto metric = chain_inv_metric<Kind::metric>(io.inv_metric, i,
                                                     num_params, logger);
        samplers.emplace_back(model, rngs[i]);
        samplers[i].z().inv_e_metric_ = metric;
      }
      configure_sampler<Kind>(samplers[i], s, logger);
    }
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::CONFIG;
  }

  // Where the adapted state goes when the caller gave no metric writer.
  callbacks::structured_writer no_metric_output;
  // One flag per chain, each written by its own chain only.
  std::vector<char> chain_ran(num_chains, 1);
  const auto run_chain = [&](std::size_t i, std::size_t chain_id) {
    if constexpr (Kind::adapt) {
      chain_ran[i] = util::run_adaptive_sampler(
          samplers[i], model, cont_vectors[i], s.num_warmup, s.num_samples,
          s.num_thin, s.refresh, s.save_warmup, rngs[i], interrupt, logger,
          io.sample_writer[i], io.diagnostic_writer[i],
          io.metric_writer.given() ? io.metric_writer[i] : no_metric_output,
          chain_id, num_chains);
    } else {
      util::run_sampler(samplers[i], model, cont_vectors[i], s.num_warmup,
                        s.num_samples, s.num_thin, s.refresh, s.save_warmup,
                        rngs[i], interrupt, logger, io.sample_writer[i],
                        io.diagnostic_writer[i], chain_id, num_chains);
    }
  };
  try {
    if (num_chains == 1) {
      // Chain id 1 of one: its progress lines carry no chain prefix.
      run_chain(0, 1);
    } else {
      // One task per chain; on the one scheduler thread they run in index
      // order, and a failure cancels the tasks not yet started.
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, num_chains, 1),
          [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
              run_chain(i, s.chain + i);
          },
          tbb::simple_partitioner());
    }
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    if (num_chains > 1 && on_failure == loop_failure::escapes)
      throw;  // the same exception, for the caller to report
    logger.error(e.what());
    return return_code::SOFTWARE;
  }
  const bool all_ran = std::all_of(chain_ran.begin(), chain_ran.end(),
                                   [](char ran) { return ran != 0; });
  return all_ran ? return_code::OK : return_code::SOFTWARE;
}

}  // namespace

int run_hmc_chains(model_t& model, std::size_t num_chains,
                   const hmc_settings& settings,
                   const per_chain<const io::var_context>& init,
                   const per_chain<const io::var_context>& inv_metric,
                   callbacks::interrupt& interrupt, callbacks::logger& logger,
                   const per_chain<callbacks::writer>& init_writer,
                   const per_chain<callbacks::writer>& sample_writer,
                   const per_chain<callbacks::writer>& diagnostic_writer,
                   const per_chain<callbacks::structured_writer>& metric_writer,
                   loop_failure on_failure) {
  internal::check_chain_vectors(
      num_chains, init.size(), init_writer.size(), sample_writer.size(),
      diagnostic_writer.size(),
      inv_metric.given() ? inv_metric.size() : num_chains,
      metric_writer.given() ? metric_writer.size() : num_chains);

  const chains_io io{init, inv_metric, init_writer, sample_writer,
                     diagnostic_writer, metric_writer};
  const auto run = [&](auto chosen) {
    return run_chains<decltype(chosen)>(model, num_chains, settings, io,
                                        interrupt, logger, on_failure);
  };
  // The one place where the settings pick the sampler class.
  constexpr hmc_engine nuts = hmc_engine::nuts;
  constexpr hmc_engine fixed_time = hmc_engine::static_integration;
  constexpr hmc_metric unit = hmc_metric::unit;
  constexpr hmc_metric diag = hmc_metric::diag;
  constexpr hmc_metric dense = hmc_metric::dense;
  const bool adapt = settings.adapt;
  if (settings.engine == nuts) {
    switch (settings.metric) {
      case unit:
        return adapt ? run(kind<mcmc::adapt_unit_e_nuts<model_t, rng_t>, nuts,
                                unit, true>{})
                     : run(kind<mcmc::unit_e_nuts<model_t, rng_t>, nuts, unit,
                                false>{});
      case diag:
        return adapt ? run(kind<mcmc::adapt_diag_e_nuts<model_t, rng_t>, nuts,
                                diag, true>{})
                     : run(kind<mcmc::diag_e_nuts<model_t, rng_t>, nuts, diag,
                                false>{});
      case dense:
        return adapt ? run(kind<mcmc::adapt_dense_e_nuts<model_t, rng_t>,
                                nuts, dense, true>{})
                     : run(kind<mcmc::dense_e_nuts<model_t, rng_t>, nuts,
                                dense, false>{});
    }
  } else {
    switch (settings.metric) {
      case unit:
        return adapt ? run(kind<mcmc::adapt_unit_e_static_hmc<model_t, rng_t>,
                                fixed_time, unit, true>{})
                     : run(kind<mcmc::unit_e_static_hmc<model_t, rng_t>,
                                fixed_time, unit, false>{});
      case diag:
        return adapt ? run(kind<mcmc::adapt_diag_e_static_hmc<model_t, rng_t>,
                                fixed_time, diag, true>{})
                     : run(kind<mcmc::diag_e_static_hmc<model_t, rng_t>,
                                fixed_time, diag, false>{});
      case dense:
        return adapt
                   ? run(kind<mcmc::adapt_dense_e_static_hmc<model_t, rng_t>,
                              fixed_time, dense, true>{})
                   : run(kind<mcmc::dense_e_static_hmc<model_t, rng_t>,
                              fixed_time, dense, false>{});
    }
  }
  return return_code::SOFTWARE;  // not reached: every metric is listed
}

}  // namespace sample
}  // namespace services
}  // namespace vela
