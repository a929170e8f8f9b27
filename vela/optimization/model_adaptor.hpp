#ifndef VELA_OPTIMIZATION_MODEL_ADAPTOR_HPP
#define VELA_OPTIMIZATION_MODEL_ADAPTOR_HPP

// The objective of the quasi-Newton minimiser: minus the model's log
// density (constants dropped, the Jacobian of the transforms by the
// template flag) and its gradient. The line search only tells success from
// failure, so the adaptor turns the three ways an evaluation can fail into
// int codes and a line on the message stream instead of exceptions:
//   1  the model threw std::domain_error (the point is outside its support),
//   2  the log density is not finite,
//   3  a gradient component is not finite (tested first).

#include "vela/model/log_prob_grad.hpp"

#include <Eigen/Core>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace vela {
namespace optimization {

template <typename M, bool jacobian = false>
class ModelAdaptor {
 public:
  /**
   * @param model the model, kept by reference
   * @param params_i integer parameters, copied and passed to every call
   * @param msgs receives the model's text and the failure messages; may be
   *   null
   */
  ModelAdaptor(M& model, const std::vector<int>& params_i, std::ostream* msgs)
      : _model(model), _params_i(params_i), _msgs(msgs), _fevals(0) {}

  /**
   * f = -log p(x) and g = -grad log p(x). The point and gradient buffers
   * are kept between calls, so an evaluation at a fixed dimension does no
   * heap allocation here.
   *
   * @return 0 on success, else the failure code above; any exception other
   *   than std::domain_error passes through
   */
  template <typename Vec>
  int operator()(const Vec& x, double& f, Vec& g) {
    const std::size_t n = static_cast<std::size_t>(x.size());
    _x.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      _x[i] = x[static_cast<Eigen::Index>(i)];
    ++_fevals;

    try {
      f = -vela::model::log_prob_grad<true, jacobian>(_model, _x, _params_i,
                                                      _g, _msgs);
    } catch (const std::domain_error& e) {
      if (_msgs)
        *_msgs << e.what() << '\n';
      return 1;
    }

    g.resize(static_cast<Eigen::Index>(_g.size()));
    for (std::size_t i = 0; i < _g.size(); ++i) {
      if (!std::isfinite(_g[i])) {
        if (_msgs)
          *_msgs << "Error evaluating model log probability: "
                    "Non-finite gradient."
                 << '\n';
        return 3;
      }
      g[static_cast<Eigen::Index>(i)] = -_g[i];
    }

    if (!std::isfinite(f)) {
      if (_msgs)
        *_msgs << "Error evaluating model log probability: "
               << "Non-finite function evaluation." << '\n';
      return 2;
    }
    return 0;
  }

  /** Calls of the call operator so far, failed ones included. */
  std::size_t fevals() const { return _fevals; }

 private:
  M& _model;
  std::vector<int> _params_i;
  std::ostream* _msgs;
  std::vector<double> _x;
  std::vector<double> _g;
  std::size_t _fevals;
};

}  // namespace optimization
}  // namespace vela

#endif
