/*
 * Runtime virtual calls become compile-time choices here. A caller holding a model_base reference
 * picks an operation by name and a scalar type by its argument; the override fixes the two flags
 * to match the name, self() casts to M, and the scalar type T is deduced from the vector.
 * Arguments, results and exceptions pass straight through, and no state is held beyond what
 * model_base has.
 */
#ifndef VELA_MODEL_MODEL_BASE_CRTP_HPP
#define VELA_MODEL_MODEL_BASE_CRTP_HPP

// Sits between the abstract model and a generated model class M (which
// derives from model_base_crtp<M>) and turns M's templated members into the
// virtual operations. M provides:
//   template <bool propto, bool jacobian, typename T>
//   T log_prob_impl(Eigen::Matrix<T, -1, 1>& params_r, std::ostream*) const;
//   template <bool propto, bool jacobian, typename T>
//   T log_prob_impl(std::vector<T>& params_r, std::vector<int>& params_i,
//                   std::ostream*) const;
//   write_array_impl with the argument shapes of both write_array forms.
// The forwarding is inline and does no work of its own.

#include "vela/model/model_base.hpp"

#include <cstddef>
#include <ostream>
#include <vector>

namespace vela {
namespace model {

// M is still incomplete while this base is instantiated, which works because the member bodies
// that use M are instantiated only later. Operations not overridden here, such as transform_inits
// and unconstrain_array, stay pure virtual, so M must define them before it can be constructed.
template <typename M>
class model_base_crtp : public model_base {
 public:
  // M's part does not exist yet while this runs, so nothing here may call an operation that goes
  // through self().
  explicit model_base_crtp(std::size_t num_params_r)
      : model_base(num_params_r) {}

  ~model_base_crtp() override {}

  // The flags are in the order propto, jacobian. Both are bool, so swapping them would still
  // compile and return a different density. The word template is needed because self() has a
  // dependent type; without it the < would parse as less-than.
  double log_prob(vector_d& theta, std::ostream* msgs) const override {
    return self().template log_prob_impl<false, false>(theta, msgs);
  }
  vela::math::var log_prob(vector_v& theta,
                           std::ostream* msgs) const override {
    return self().template log_prob_impl<false, false>(theta, msgs);
  }

  double log_prob_jacobian(vector_d& theta,
                           std::ostream* msgs) const override {
    return self().template log_prob_impl<false, true>(theta, msgs);
  }
  // For example, a vector_v argument gives T = var, so this runs log_prob_impl<false, true, var>
  // and returns a var.
  vela::math::var log_prob_jacobian(vector_v& theta,
                                    std::ostream* msgs) const override {
    return self().template log_prob_impl<false, true>(theta, msgs);
  }

  // With double scalars the propto form is a constant, so finite differences cannot use it;
  // test_gradients turns propto off for them.
  double log_prob_propto(vector_d& theta, std::ostream* msgs) const override {
    return self().template log_prob_impl<true, false>(theta, msgs);
  }
  vela::math::var log_prob_propto(vector_v& theta,
                                  std::ostream* msgs) const override {
    return self().template log_prob_impl<true, false>(theta, msgs);
  }

  double log_prob_propto_jacobian(vector_d& theta,
                                  std::ostream* msgs) const override {
    return self().template log_prob_impl<true, true>(theta, msgs);
  }
  // model_functional calls this overload, so its flags decide what the nested gradient
  // differentiates.
  vela::math::var log_prob_propto_jacobian(vector_v& theta,
                                           std::ostream* msgs) const override {
    return self().template log_prob_impl<true, true>(theta, msgs);
  }

  // The method is const, but rng and vars are non-const references that the implementation may
  // change. Sizing vars is left to it as well.
  void write_array(boost::random::mixmax& rng, vector_d& theta,
                   vector_d& vars, bool include_tparams, bool include_gqs,
                   std::ostream* msgs) const override {
    self().write_array_impl(rng, theta, vars, include_tparams, include_gqs,
                            msgs);
  }

  // The extra theta_i argument is what selects the std::vector overload of log_prob_impl.
  double log_prob(std::vector<double>& theta, std::vector<int>& theta_i,
                  std::ostream* msgs) const override {
    return self().template log_prob_impl<false, false>(theta, theta_i, msgs);
  }
  vela::math::var log_prob(std::vector<vela::math::var>& theta,
                           std::vector<int>& theta_i,
                           std::ostream* msgs) const override {
    return self().template log_prob_impl<false, false>(theta, theta_i, msgs);
  }

  double log_prob_jacobian(std::vector<double>& theta,
                           std::vector<int>& theta_i,
                           std::ostream* msgs) const override {
    return self().template log_prob_impl<false, true>(theta, theta_i, msgs);
  }
  vela::math::var log_prob_jacobian(std::vector<vela::math::var>& theta,
                                    std::vector<int>& theta_i,
                                    std::ostream* msgs) const override {
    return self().template log_prob_impl<false, true>(theta, theta_i, msgs);
  }

  double log_prob_propto(std::vector<double>& theta, std::vector<int>& theta_i,
                         std::ostream* msgs) const override {
    return self().template log_prob_impl<true, false>(theta, theta_i, msgs);
  }
  vela::math::var log_prob_propto(std::vector<vela::math::var>& theta,
                                  std::vector<int>& theta_i,
                                  std::ostream* msgs) const override {
    return self().template log_prob_impl<true, false>(theta, theta_i, msgs);
  }

  double log_prob_propto_jacobian(std::vector<double>& theta,
                                  std::vector<int>& theta_i,
                                  std::ostream* msgs) const override {
    return self().template log_prob_impl<true, true>(theta, theta_i, msgs);
  }
  vela::math::var log_prob_propto_jacobian(std::vector<vela::math::var>& theta,
                                           std::vector<int>& theta_i,
                                           std::ostream* msgs) const override {
    return self().template log_prob_impl<true, true>(theta, theta_i, msgs);
  }

  // No default arguments are repeated in these overrides, so a call through this class must pass
  // both include flags and msgs, while one through model_base may omit them.
  void write_array(boost::random::mixmax& rng,
                   std::vector<double>& theta, std::vector<int>& theta_i,
                   std::vector<double>& vars, bool include_tparams,
                   bool include_gqs, std::ostream* msgs) const override {
    self().write_array_impl(rng, theta, theta_i, vars, include_tparams,
                            include_gqs, msgs);
  }

 private:
  // The cast is unchecked: it is valid only if the object really is an M, so a class must pass
  // itself as the template argument. The result is const, so the implementations must be const
  // members.
  const M& self() const { return static_cast<const M&>(*this); }
};

}  // namespace model
}  // namespace vela

#endif
