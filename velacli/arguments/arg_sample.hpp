#ifndef VELACLI_ARGUMENTS_ARG_SAMPLE_HPP
#define VELACLI_ARGUMENTS_ARG_SAMPLE_HPP

// The sample subtree: Markov chain Monte Carlo with its iterations, warm-up
// adaptation, algorithm (HMC with its engine and metric, or fixed
// parameters) and chains. Members are declared in the order of every print.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/list_argument.hpp"
#include "velacli/arguments/unvalued_argument.hpp"

#include <cmath>

namespace velacli {

/** The unit (identity) metric. */
class arg_unit_e : public unvalued_argument {
 public:
  arg_unit_e()
      : unvalued_argument("unit_e", "Euclidean manifold with unit metric") {}
};

/** A diagonal metric, adapted in warm-up. */
class arg_diag_e : public unvalued_argument {
 public:
  arg_diag_e()
      : unvalued_argument("diag_e", "Euclidean manifold with diag metric") {}
};

/** A dense metric, adapted in warm-up. */
class arg_dense_e : public unvalued_argument {
 public:
  arg_dense_e()
      : unvalued_argument("dense_e", "Euclidean manifold with dense metric") {
  }
};

/** The Euclidean metric: unit, diagonal (the default) or dense. */
class arg_metric : public list_argument {
 public:
  arg_metric()
      : list_argument("metric", "Geometry of base manifold"),
        unit_e(add<arg_unit_e>()),
        diag_e(add<arg_diag_e>()),
        dense_e(add<arg_dense_e>()) {
    cursor_ = default_cursor_ = 1;
  }

  arg_unit_e& unit_e;
  arg_diag_e& diag_e;
  arg_dense_e& dense_e;
};

/** Static HMC: a fixed integration time. */
class arg_static : public categorical_argument {
 public:
  arg_static()
      : categorical_argument("static", "Static integration time"),
        // 2 pi rounded to fifteen digits, as users have always seen it.
        int_time(add<arg_single_real_pos>(
            "int_time",
            "Total integration time for Hamiltonian evolution, default is 2 "
            "* pi",
            6.28318530717959)) {}

  arg_single_real_pos& int_time;
};

/** The No-U-Turn sampler and its tree depth. */
class arg_nuts : public categorical_argument {
 public:
  arg_nuts()
      : categorical_argument("nuts", "The No-U-Turn Sampler"),
        max_depth(add<arg_single_int_pos>("max_depth", "Maximum tree depth",
                                          10)) {}

  arg_single_int_pos& max_depth;
};

/** The HMC engine: static or NUTS (the default). */
class arg_engine : public list_argument {
 public:
  arg_engine()
      : list_argument("engine", "Engine for Hamiltonian Monte Carlo"),
        static_engine(add<arg_static>()),
        nuts(add<arg_nuts>()) {
    cursor_ = default_cursor_ = 1;
  }

  // The choice "static", whose name is a keyword.
  arg_static& static_engine;
  arg_nuts& nuts;
};

/** Hamiltonian Monte Carlo settings. */
class arg_hmc : public categorical_argument {
 public:
  arg_hmc()
      : categorical_argument("hmc", "Hamiltonian Monte Carlo"),
        engine(add<arg_engine>()),
        metric(add<arg_metric>()),
        metric_file(add<arg_single_string>(
            "metric_file", "Input file with precomputed Euclidean metric", "",
            "")),
        stepsize(add<arg_single_real_pos>(
            "stepsize", "Step size for discrete evolution", 1)),
        stepsize_jitter(add<arg_single_real_bounded>(
            "stepsize_jitter",
            "Uniformly random jitter of the stepsize, in percent", 0, 0, 1)) {}

  arg_engine& engine;
  arg_metric& metric;
  arg_single_string& metric_file;
  arg_single_real_pos& stepsize;
  arg_single_real_bounded& stepsize_jitter;
};

/** Keeps the parameters at their initial values. */
class arg_fixed_param : public unvalued_argument {
 public:
  arg_fixed_param()
      : unvalued_argument("fixed_param", "Fixed Parameter Sampler") {}
};

/** The sampling algorithm: HMC (the default) or fixed parameters. */
class arg_sample_algo : public list_argument {
 public:
  arg_sample_algo()
      : list_argument("algorithm", "Sampling algorithm"),
        hmc(add<arg_hmc>()),
        fixed_param(add<arg_fixed_param>()) {
    cursor_ = default_cursor_ = 0;
  }

  arg_hmc& hmc;
  arg_fixed_param& fixed_param;
};

/** Warm-up adaptation of the step size and the metric. */
class arg_adapt : public categorical_argument {
 public:
  arg_adapt()
      : categorical_argument("adapt", "Warmup Adaptation"),
        engaged(add<arg_single_bool>("engaged", "Adaptation engaged?", true)),
        gamma(add<arg_single_real_pos>(
            "gamma", "Adaptation regularization scale", 0.05)),
        // The largest double below 1: a target acceptance of exactly 1
        // would drive the step size to zero.
        delta(add<arg_single_real_bounded>(
            "delta", "Adaptation target acceptance statistic", 0.8, 0.1,
            std::nextafter(1.0, 0.0))),
        kappa(add<arg_single_real_pos>(
            "kappa", "Adaptation relaxation exponent", 0.75)),
        t0(add<arg_single_real_pos>("t0", "Adaptation iteration offset", 10)),
        init_buffer(add<arg_single_u_int>(
            "init_buffer", "Width of initial fast adaptation interval", 75)),
        term_buffer(add<arg_single_u_int>(
            "term_buffer", "Width of final fast adaptation interval", 50)),
        window(add<arg_single_u_int>(
            "window", "Initial width of slow adaptation interval", 25)),
        save_metric(add<arg_single_bool>("save_metric",
                                         "Save metric as JSON?", false)) {}

  arg_single_bool& engaged;
  arg_single_real_pos& gamma;
  arg_single_real_bounded& delta;
  arg_single_real_pos& kappa;
  arg_single_real_pos& t0;
  arg_single_u_int& init_buffer;
  arg_single_u_int& term_buffer;
  arg_single_u_int& window;
  arg_single_bool& save_metric;
};

/** Markov chain Monte Carlo: iterations, adaptation, algorithm, chains. */
class arg_sample : public categorical_argument {
 public:
  arg_sample()
      : categorical_argument("sample",
                             "Bayesian inference with Markov Chain Monte "
                             "Carlo"),
        num_samples(add<arg_single_int_nonneg>(
            "num_samples", "Number of sampling iterations", 1000)),
        num_warmup(add<arg_single_int_nonneg>(
            "num_warmup", "Number of warmup iterations", 1000)),
        save_warmup(add<arg_single_bool>(
            "save_warmup", "Stream warmup samples to output?", false)),
        thin(add<arg_single_int_pos>("thin", "Period between saved samples",
                                     1)),
        adapt(add<arg_adapt>()),
        algorithm(add<arg_sample_algo>()),
        num_chains(add<arg_single_int_pos>("num_chains", "Number of chains",
                                           1)) {}

  arg_single_int_nonneg& num_samples;
  arg_single_int_nonneg& num_warmup;
  arg_single_bool& save_warmup;
  arg_single_int_pos& thin;
  arg_adapt& adapt;
  arg_sample_algo& algorithm;
  arg_single_int_pos& num_chains;
};

}  // namespace velacli

#endif
