// A regression pin, not a correctness check: the hashes below were recorded
// from the samplers as they were before their hot path was reworked, and
// they say only that a chain with a fixed seed still makes the same random
// draws and the same floating-point results, bit for bit. A change that
// reorders arithmetic (and so the rounding) or the draws shows up here. If
// a change of the samplers' results is intended, re-record the hashes and
// say why in the commit; the statistical tests elsewhere check correctness.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/adapt_dense_e_nuts.hpp"
#include "vela/mcmc/adapt_dense_e_static_hmc.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_static_hmc.hpp"
#include "vela/mcmc/adapt_unit_e_nuts.hpp"
#include "vela/mcmc/adapt_unit_e_static_hmc.hpp"

#include <gtest/gtest.h>

#include <boost/random/mixmax.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using model_t = vela::model::model_base;
using rng_t = boost::random::mixmax;

/** FNV-1a over the bit patterns of doubles. */
struct bit_hash {
  std::uint64_t h = 14695981039346656037ull;
  void add(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      h ^= (bits >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
};

// Correlated-looking scales in five coordinates, so that the metrics adapt
// to something other than the identity.
svc_test::pair_data varied_data() {
  svc_test::pair_data data;
  for (int i = 0; i < 5; ++i) {
    data.y.push_back(std::sin(0.7 * i) + 0.3);
    data.prior_mean.push_back(0.1 * std::cos(1.3 * i));
    data.prior_std.push_back(0.5 + 0.75 * i);
    data.y_std.push_back(0.4 + 0.3 * ((i * 3) % 4));
  }
  return data;
}

// NUTS gets the driver's maximum depth, so that deep trees are pinned too;
// static HMC has no depth.
template <class S>
auto set_depth(S& s, int d, int) -> decltype(s.set_max_depth(d), void()) {
  s.set_max_depth(d);
}
template <class S>
void set_depth(S&, int, long) {}

// The unit metric has no windows to schedule.
template <class S>
auto set_windows(S& s, vela::callbacks::logger& logger, int)
    -> decltype(s.get_metric_adaptation(), void()) {
  s.get_metric_adaptation().set_window_params(250, 50, 30, 20, logger);
}
template <class S>
void set_windows(S&, vela::callbacks::logger&, long) {}

/**
 * Warm-up of 250 adaptive transitions (the metric windows end inside it)
 * and 100 more without adaptation, from a fixed seed; hashes every draw
 * (values, log density, acceptance), the sampler's columns and its
 * diagnostics (q, p, g) after every transition, and the tuned step size.
 */
template <class S>
std::uint64_t chain_hash(double jitter) {
  auto model = mcmc_test::pair_model(varied_data());
  const int n = 5;
  rng_t rng(0, 1, 20261227, 3);
  S s(*model, rng);
  vela::callbacks::logger logger;
  s.get_step_adaptation().set_mu(std::log(10 * 1.0));
  s.get_step_adaptation().set_delta(0.8);
  set_windows(s, logger, 0);
  s.set_stepsize_jitter(jitter);
  set_depth(s, 10, 0);
  s.engage_adaptation();
  s.z().q.setZero();
  s.init_stepsize(logger);
  bit_hash hash;
  vela::mcmc::sample cur(Eigen::VectorXd::Zero(n), 0, 0);
  std::vector<double> values;
  for (int i = 0; i < 350; ++i) {
    if (i == 250) s.disengage_adaptation();
    cur = s.transition(cur, logger);
    for (Eigen::Index j = 0; j < cur.size(); ++j) hash.add(cur.cont_params(j));
    hash.add(cur.log_prob());
    hash.add(cur.accept_stat());
    values.clear();
    s.get_sampler_params(values);
    s.get_sampler_diagnostics(values);
    for (double v : values) hash.add(v);
  }
  hash.add(s.get_nominal_stepsize());
  return hash.h;
}

struct pinned {
  const char* name;
  std::uint64_t (*run)();
  std::uint64_t expected;
};

template <class S>
std::uint64_t plain_chain() {
  return chain_hash<S>(0.0);
}
template <class S>
std::uint64_t jittered_chain() {
  return chain_hash<S>(0.5);
}

TEST(Determinism, FixedSeedChainsReproduceTheRecordedDrawsBitForBit) {
  const pinned cases[] = {
      {"adapt_unit_e_nuts",
       &plain_chain<vela::mcmc::adapt_unit_e_nuts<model_t, rng_t>>,
       0xe494df205d70e920ull},
      {"adapt_diag_e_nuts",
       &plain_chain<vela::mcmc::adapt_diag_e_nuts<model_t, rng_t>>,
       0xeb2566912010c543ull},
      {"adapt_dense_e_nuts",
       &plain_chain<vela::mcmc::adapt_dense_e_nuts<model_t, rng_t>>,
       0xa0c095b93bd1f915ull},
      {"adapt_diag_e_nuts jittered",
       &jittered_chain<vela::mcmc::adapt_diag_e_nuts<model_t, rng_t>>,
       0x6f174d62fa7d6c70ull},
      {"adapt_unit_e_static_hmc",
       &plain_chain<vela::mcmc::adapt_unit_e_static_hmc<model_t, rng_t>>,
       0x5f073d0d0d1ed8d5ull},
      {"adapt_diag_e_static_hmc",
       &plain_chain<vela::mcmc::adapt_diag_e_static_hmc<model_t, rng_t>>,
       0xa7355d0dd8b6b19full},
      {"adapt_dense_e_static_hmc",
       &plain_chain<vela::mcmc::adapt_dense_e_static_hmc<model_t, rng_t>>,
       0x25628f8d1125e81dull},
  };
  for (const pinned& c : cases) {
    const std::uint64_t h = c.run();
    EXPECT_EQ(h, c.expected) << c.name << ": 0x" << std::hex << h;
  }
}

}  // namespace
