#ifndef VELA_MODEL_MODEL_FUNCTIONAL_HPP
#define VELA_MODEL_MODEL_FUNCTIONAL_HPP

#include "vela/lib/vela_math/rev.hpp"

#include <Eigen/Dense>
#include <ostream>

namespace vela {
namespace model {

/**
 * The model's log density, up to a constant and with the Jacobian of the
 * parameter transforms, as a functor of the unconstrained point: the form
 * that the nested gradient differentiates. It borrows the model and the
 * message stream and owns nothing.
 */
template <class M>
struct model_functional {
  const M& model;
  std::ostream* o;

  model_functional(const M& m, std::ostream* out) : model(m), o(out) {}

  vela::math::var operator()(
      Eigen::Matrix<vela::math::var, Eigen::Dynamic, 1>& x) const {
    return model.log_prob_propto_jacobian(x, o);
  }
};

}  // namespace model
}  // namespace vela

#endif
