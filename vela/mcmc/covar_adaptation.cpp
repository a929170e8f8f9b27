#include "vela/mcmc/covar_adaptation.hpp"

#include <stdexcept>

namespace vela {
namespace mcmc {

covar_adaptation::covar_adaptation(Eigen::Index n)
    : windowed_adaptation("covariance"), estimator_(n) {}

bool covar_adaptation::learn_covariance(Eigen::MatrixXd& covar,
                                        const Eigen::VectorXd& q) {
  if (in_window()) estimator_.add_draw(q);

  if (window_ends()) {
    advance_window();

    // An empty window leaves the metric as it was (see var_adaptation).
    if (estimator_.num_draws() == 0) {
      ++adapt_window_counter_;
      return false;
    }

    estimator_.estimate(covar);

    const double n = estimator_.num_draws();
    covar = (n / (n + 5.0)) * covar
            + 1e-3 * (5.0 / (n + 5.0))
                  * Eigen::MatrixXd::Identity(covar.rows(), covar.cols());

    if (!covar.allFinite())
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
