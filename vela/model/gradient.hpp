#ifndef VELA_MODEL_GRADIENT_HPP
#define VELA_MODEL_GRADIENT_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/lib/vela_math/math.hpp"
#include "vela/model/log_prob_grad.hpp"
#include "vela/model/message_buffer.hpp"
#include "vela/model/model_functional.hpp"

#include <Eigen/Dense>
#include <cstddef>
#include <exception>

namespace vela {
namespace model {

/**
 * The log density (up to a constant, with the Jacobian term) and its
 * gradient, computed in a nested scope of the tape, which is left exactly
 * as it was found; this is the gradient of every leapfrog step. Text the
 * model prints goes to the logger at info level in one call, also when the
 * evaluation then throws, so the model's last words before a failure are
 * not lost.
 *
 * @param model the model
 * @param x unconstrained point, one value per unconstrained parameter
 * @param f output: the log density
 * @param grad_f output: its gradient
 * @param logger receives the model's text
 * @throw std::invalid_argument when x has the wrong length
 */
template <class M>
void gradient(const M& model, const Eigen::Matrix<double, Eigen::Dynamic, 1>& x,
              double& f, Eigen::Matrix<double, Eigen::Dynamic, 1>& grad_f,
              vela::callbacks::logger& logger) {
  internal::check_unconstrained_length("gradient", model,
                                       static_cast<std::size_t>(x.size()));
  message_buffer messages;
  try {
    vela::math::gradient(model_functional<M>(model, &messages.stream()), x, f,
                         grad_f);
  } catch (const std::exception&) {
    messages.log_to(logger);
    throw;
  }
  messages.log_to(logger);
}

}  // namespace model
}  // namespace vela

#endif
