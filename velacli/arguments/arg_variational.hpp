/*
 * Declares the variational settings as nested groups whose members are typed references to nodes
 * held in the base class's list. Constructing the outer group builds the whole subtree: each add
 * call creates a node, appends it to the owning group and returns the reference stored here.
 * Command-line parsing then changes the nodes through the list, and code that reads a setting
 * through a reference sees the same node.
 */
#ifndef VELACLI_ARGUMENTS_ARG_VARIATIONAL_HPP
#define VELACLI_ARGUMENTS_ARG_VARIATIONAL_HPP

// The variational subtree: the Gaussian family, the stochastic-gradient
// settings, the adaptation of the step-size scale and the output draws.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The mean-field Gaussian family; no settings. */
class arg_variational_meanfield : public categorical_argument {
 public:
  arg_variational_meanfield()
      : categorical_argument("meanfield", "mean-field approximation") {}
};

/** The full-rank Gaussian family; no settings. */
class arg_variational_fullrank : public categorical_argument {
 public:
  arg_variational_fullrank()
      : categorical_argument("fullrank", "full-rank covariance") {}
};

/** The variational family: mean-field (the default) or full-rank. */
class arg_variational_algo : public list_argument {
 public:
  arg_variational_algo()
      : list_argument("algorithm", "Variational inference algorithm"),
        meanfield(add<arg_variational_meanfield>()),
        fullrank(add<arg_variational_fullrank>()) {
    // Both indices refer to the order of the add calls: 0 is meanfield and 1 would be fullrank.
    // Reordering the members therefore changes the default unless this line changes too.
    cursor_ = default_cursor_ = 0;
  }

  // Members are initialised in declaration order, whatever the order of the initialiser list, so
  // declaring fullrank first would also put it first in the list.
  arg_variational_meanfield& meanfield;
  arg_variational_fullrank& fullrank;
};

/** Adaptation of the ADVI step-size scale eta. */
class arg_variational_adapt : public categorical_argument {
 public:
  arg_variational_adapt()
      : categorical_argument("adapt", "Eta Adaptation for Variational Inference"),
        engaged(add<arg_single_bool>("engaged",
                                     "Boolean flag for eta adaptation.", true)),
        iter(add<arg_single_int_pos>(
            "iter", "Number of iterations for eta adaptation.", 50)) {}

  // The references stay valid when the list grows, since the list stores pointers and the nodes
  // themselves do not move.
  arg_single_bool& engaged;
  arg_single_int_pos& iter;
};

/** Automatic differentiation variational inference. */
class arg_variational : public categorical_argument {
 public:
  arg_variational()
      : categorical_argument("variational", "Variational inference"),
        algorithm(add<arg_variational_algo>()),
        iter(add<arg_single_int_pos>(
            "iter", "Maximum number of ADVI iterations.", 10000)),
        grad_samples(add<arg_single_int_pos>(
            "grad_samples",
            "Number of Monte Carlo draws for computing the gradient.", 1)),
        elbo_samples(add<arg_single_int_pos>(
            "elbo_samples", "Number of Monte Carlo draws for estimate of ELBO.",
            100)),
        eta(add<arg_single_real_pos>("eta", "Stepsize scaling parameter.", 1)),
        adapt(add<arg_variational_adapt>()),
        tol_rel_obj(add<arg_single_real_pos>(
            "tol_rel_obj", "Relative tolerance parameter for convergence.",
            0.01)),
        eval_elbo(add<arg_single_int_pos>(
            "eval_elbo", "Number of iterations between ELBO evaluations", 100)),
        output_samples(add<arg_single_int_pos>(
            "output_samples",
            "Number of approximate posterior output draws to save.", 1000)) {}

  // The declaration order of these references fixes the order in which the settings are appended,
  // and so the order of the echo and the help.
  arg_variational_algo& algorithm;
  arg_single_int_pos& iter;
  arg_single_int_pos& grad_samples;
  arg_single_int_pos& elbo_samples;
  arg_single_real_pos& eta;
  arg_variational_adapt& adapt;
  arg_single_real_pos& tol_rel_obj;
  arg_single_int_pos& eval_elbo;
  arg_single_int_pos& output_samples;
};

}  // namespace velacli

#endif
