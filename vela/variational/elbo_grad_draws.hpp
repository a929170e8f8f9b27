#ifndef VELA_VARIATIONAL_ELBO_GRAD_DRAWS_HPP
#define VELA_VARIATIONAL_ELBO_GRAD_DRAWS_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/lib/vela_math/err/check_finite.hpp"
#include "vela/lib/vela_math/err/throw_domain_error.hpp"
#include "vela/lib/vela_math/functor/gradient.hpp"
#include "vela/model/message_buffer.hpp"
#include "vela/model/model_functional.hpp"

#include <Eigen/Dense>
#include <boost/random/normal_distribution.hpp>
#include <exception>
#include <new>
#include <string_view>

namespace vela {
namespace variational {
namespace internal {

/**
 * The Monte Carlo loop shared by both families' ELBO gradients: n
 * successful draws zeta = transform(eta), eta ~ N(0, I), each giving the
 * model's gradient g = grad log p(zeta) (constants dropped, Jacobian on)
 * to accumulate(g, eta). A draw whose evaluation fails in any way (a
 * rejected point, a non-finite gradient) is dropped and redrawn; the
 * 10 n-th drop ends the loop with std::domain_error, because a model that
 * fails that often cannot be fitted.
 *
 * Every attempt takes exactly dimension unit-normal draws, so the stream of
 * draws depends only on the seed and the pattern of failures. The vectors
 * are made once per call, and each attempt takes a kept message stream
 * rather than building one; the text of a dropped draw is not logged.
 *
 * @param transform_to writes transform(eta) into its second argument
 */
template <class Model, class BaseRNG, class TransformTo, class Accumulate>
void elbo_grad_draws(std::string_view function, const Model& model, int dim,
                     int n, BaseRNG& rng, vela::callbacks::logger& logger,
                     const TransformTo& transform_to,
                     const Accumulate& accumulate) {
  Eigen::VectorXd g = Eigen::VectorXd::Zero(dim);
  Eigen::VectorXd eta = Eigen::VectorXd::Zero(dim);
  Eigen::VectorXd zeta = Eigen::VectorXd::Zero(dim);
  double log_p = 0;  // the value is not used, only its gradient
  boost::random::normal_distribution<double> unit_normal(0.0, 1.0);
  // 10 n in 64 bits, as n may be as large as an int allows.
  const long long max_dropped = 10LL * n;
  long long dropped = 0;
  for (int i = 0; i < n;) {
    for (int d = 0; d < dim; ++d)
      eta(d) = unit_normal(rng);
    transform_to(eta, zeta);
    try {
      vela::model::message_buffer messages;
      vela::math::gradient(
          vela::model::model_functional<Model>(model, &messages.stream()),
          zeta, log_p, g);
      messages.log_to(logger);
      vela::math::check_finite(function, "Gradient of mu", g);
      accumulate(g, eta);
      ++i;
    } catch (const std::bad_alloc&) {
      throw;  // running out of memory is no dropped draw
    } catch (const std::exception&) {
      // Deliberately silent: a dropped draw is routine for models with
      // hard boundaries, and only the limit below is worth a message.
      if (++dropped >= max_dropped)
        vela::math::throw_domain_error(
            function, "The number of dropped evaluations", max_dropped,
            "has reached its maximum amount (",
            "). Your model may be either severely ill-conditioned or "
            "misspecified.");
    }
  }
}

}  // namespace internal
}  // namespace variational
}  // namespace vela

#endif
