#include "vela/mcmc/var_adaptation.hpp"

#include <stdexcept>

namespace vela {
namespace mcmc {

var_adaptation::var_adaptation(Eigen::Index n)
    : windowed_adaptation("variance"), estimator_(n) {}

bool var_adaptation::learn_variance(Eigen::VectorXd& var,
                                    const Eigen::VectorXd& q) {
  if (in_window()) estimator_.add_draw(q);

  if (window_ends()) {
    advance_window();

    // An empty window (a base window of 0, say) has nothing to say about
    // the posterior: regularising its non-estimate would set the metric
    // to 1e-3 everywhere for the rest of the run.
    if (estimator_.num_draws() == 0) {
      ++adapt_window_counter_;
      return false;
    }

    estimator_.estimate(var);

    const double n = estimator_.num_draws();
    var = (n / (n + 5.0)) * var
          + 1e-3 * (5.0 / (n + 5.0)) * Eigen::VectorXd::Ones(var.size());

    if (!var.allFinite())
      throw std::runtime_error(internal::metric_overflow_message);

    estimator_.reset();

    ++adapt_window_counter_;
    return true;
  }

  ++adapt_window_counter_;
  return false;
}

}  // namespace mcmc
}  // namespace vela
