#ifndef VELA_MODEL_PROB_GRAD_HPP
#define VELA_MODEL_PROB_GRAD_HPP

// Base of every model: the parameter counts. The unconstrained-parameter
// count is the length of every unconstrained vector the model takes or
// returns; services read it through the inline accessor.

#include <cstddef>
#include <utility>
#include <vector>

namespace vela {
namespace model {

class prob_grad {
 protected:
  std::size_t num_params_r__;
  // One (low, high) pair per integer parameter; stays empty here, as the
  // compiled model has no integer parameters.
  std::vector<std::pair<int, int>> param_ranges_i__;

 public:
  explicit prob_grad(std::size_t num_params_r)
      : num_params_r__(num_params_r), param_ranges_i__() {}

  virtual ~prob_grad() {}

  inline std::size_t num_unconstrained_params() const {
    return num_params_r__;
  }

  inline std::size_t num_params_i() const { return param_ranges_i__.size(); }

  inline std::pair<int, int> param_range_i(std::size_t idx) const {
    return param_ranges_i__[idx];
  }
};

}  // namespace model
}  // namespace vela

#endif
