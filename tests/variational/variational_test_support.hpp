#ifndef TESTS_VARIATIONAL_VARIATIONAL_TEST_SUPPORT_HPP
#define TESTS_VARIATIONAL_VARIATIONAL_TEST_SUPPORT_HPP

// Small models for the families and the engine, on top of the scripted
// model of the model tests.

#include "../model/data/svc_test_models.hpp"

#include <Eigen/Dense>
#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace advi_test {

using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;

/** The unit normals that base_family draws, taken from a copy of the
    generator: the test's own account of eta. */
inline Eigen::VectorXd unit_normals(boost::random::mixmax& rng, int n) {
  boost::random::normal_distribution<double> unit(0.0, 1.0);
  Eigen::VectorXd eta(n);
  for (int i = 0; i < n; ++i)
    eta(i) = unit(rng);
  return eta;
}

/** A density for scripted_model: on differentiable scalars the gradient
    path gets grad_lp (with its value ignored); on doubles the ELBO path
    gets double_lp. */
inline scripted_model::density_fn split_density(
    std::function<void(const std::vector<double>&, std::vector<double>&)>
        grad_lp,
    std::function<double(const std::vector<double>&)> double_lp) {
  return [grad_lp, double_lp](const std::vector<double>& x, bool, bool,
                              std::vector<double>* gradient,
                              std::ostream*) -> double {
    if (gradient) {
      grad_lp(x, *gradient);
      return 0.0;
    }
    return double_lp(x);
  };
}

/** log p constant: zero gradient on the gradient path. */
inline void flat_gradient(const std::vector<double>&, std::vector<double>& g) {
  for (double& v : g)
    v = 0.0;
}

/** A density that rejects every point. */
inline double always_rejects(const std::vector<double>&, bool, bool,
                             std::vector<double>*, std::ostream*) {
  throw std::domain_error("rejected");
}

/** The message of what f throws, checked to be of type E. */
template <class E, class F>
std::string message_of(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong type: ") + e.what();
  }
  return "no exception";
}

}  // namespace advi_test

#endif
