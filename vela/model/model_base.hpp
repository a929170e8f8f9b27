#ifndef VELA_MODEL_MODEL_BASE_HPP
#define VELA_MODEL_MODEL_BASE_HPP

// The abstract model. Every algorithm and the driver reach the statistical
// model only through these operations, so none of them depends on the
// generated class. The order of the virtual operations is fixed.
//
// Flat parameter vectors list the variables in declaration order, each
// variable's scalars in column-major order. Unconstrained input vectors
// longer than needed are accepted (only the first entries are read); shorter
// ones fail. Vectors passed by non-const reference to the log-density
// operations are only read.

#include "vela/io/var_context.hpp"
#include "vela/lib/vela_math/rev.hpp"
#include "vela/model/prob_grad.hpp"

#include <Eigen/Dense>
// boost::random::mixmax is the MIXMAX engine with N = 17 (mixmax_engine<17, 36, 0>).
#include <boost/random/mixmax.hpp>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vela {
namespace model {

class model_base : public prob_grad {
 public:
  using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;
  using vector_v = Eigen::Matrix<vela::math::var, Eigen::Dynamic, 1>;

  explicit model_base(std::size_t num_params_r) : prob_grad(num_params_r) {}

  virtual ~model_base() {}

  virtual std::string model_name() const = 0;

  // Lines "key = value" describing the compiler and its flags.
  virtual std::vector<std::string> model_compile_info() const = 0;

  // Replaces names with the declared variable names: parameters, then
  // (when asked) transformed parameters, then generated quantities.
  virtual void get_param_names(std::vector<std::string>& names,
                               bool include_tparams = true,
                               bool include_gqs = true) const = 0;

  // Replaces dimss with one dimension list per declared variable, in the
  // order of get_param_names; a scalar has an empty list.
  virtual void get_dims(std::vector<std::vector<std::size_t>>& dimss,
                        bool include_tparams = true,
                        bool include_gqs = true) const = 0;

  // Appends one flat name per scalar of the constrained output.
  virtual void constrained_param_names(std::vector<std::string>& param_names,
                                       bool include_tparams = true,
                                       bool include_gqs = true) const = 0;

  // Appends one flat name per unconstrained coordinate.
  virtual void unconstrained_param_names(
      std::vector<std::string>& param_names, bool include_tparams = true,
      bool include_gqs = true) const = 0;

  // Full log density, without the Jacobian term.
  virtual double log_prob(vector_d& params_r,
                          std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob(vector_v& params_r,
                                   std::ostream* msgs = nullptr) const = 0;

  // Full log density with the Jacobian term.
  virtual double log_prob_jacobian(vector_d& params_r,
                                   std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob_jacobian(
      vector_v& params_r, std::ostream* msgs = nullptr) const = 0;

  // Log density up to a constant, without the Jacobian term.
  virtual double log_prob_propto(vector_d& params_r,
                                 std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob_propto(
      vector_v& params_r, std::ostream* msgs = nullptr) const = 0;

  // Log density up to a constant, with the Jacobian term: the form that the
  // gradient paths differentiate.
  virtual double log_prob_propto_jacobian(
      vector_d& params_r, std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob_propto_jacobian(
      vector_v& params_r, std::ostream* msgs = nullptr) const = 0;

  // Reads every parameter by name as constrained values and writes the
  // unconstrained vector, resized to num_unconstrained_params().
  virtual void transform_inits(const vela::io::var_context& context,
                               vector_d& params_r,
                               std::ostream* msgs = nullptr) const = 0;

  // Resizes vars to the number of values asked for, fills it with quiet NaN,
  // then writes the constrained parameters, then (when asked) transformed
  // parameters and generated quantities.
  virtual void write_array(boost::random::mixmax& rng,
                           vector_d& params_r, vector_d& vars,
                           bool include_tparams = true,
                           bool include_gqs = true,
                           std::ostream* msgs = nullptr) const = 0;

  // Inverse of write_array for the parameters.
  virtual void unconstrain_array(const vector_d& params_constrained,
                                 vector_d& params_unconstrained,
                                 std::ostream* msgs = nullptr) const = 0;

  // The std::vector forms; the integer-parameter vector is always empty in
  // this system and ignored by the compiled model.
  virtual double log_prob(std::vector<double>& params_r,
                          std::vector<int>& params_i,
                          std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob(std::vector<vela::math::var>& params_r,
                                   std::vector<int>& params_i,
                                   std::ostream* msgs = nullptr) const = 0;

  virtual double log_prob_jacobian(std::vector<double>& params_r,
                                   std::vector<int>& params_i,
                                   std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob_jacobian(
      std::vector<vela::math::var>& params_r, std::vector<int>& params_i,
      std::ostream* msgs = nullptr) const = 0;

  virtual double log_prob_propto(std::vector<double>& params_r,
                                 std::vector<int>& params_i,
                                 std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob_propto(
      std::vector<vela::math::var>& params_r, std::vector<int>& params_i,
      std::ostream* msgs = nullptr) const = 0;

  virtual double log_prob_propto_jacobian(std::vector<double>& params_r,
                                          std::vector<int>& params_i,
                                          std::ostream* msgs = nullptr) const = 0;
  virtual vela::math::var log_prob_propto_jacobian(
      std::vector<vela::math::var>& params_r, std::vector<int>& params_i,
      std::ostream* msgs = nullptr) const = 0;

  // As the Eigen form; params_i is left as it is.
  virtual void transform_inits(const vela::io::var_context& context,
                               std::vector<int>& params_i,
                               std::vector<double>& params_r,
                               std::ostream* msgs = nullptr) const = 0;

  // As the Eigen form; vars is replaced by a new vector of the asked length.
  virtual void write_array(boost::random::mixmax& rng,
                           std::vector<double>& params_r,
                           std::vector<int>& params_i,
                           std::vector<double>& vars,
                           bool include_tparams = true,
                           bool include_gqs = true,
                           std::ostream* msgs = nullptr) const = 0;

  virtual void unconstrain_array(const std::vector<double>& params_constrained,
                                 std::vector<double>& params_unconstrained,
                                 std::ostream* msgs = nullptr) const = 0;
};

}  // namespace model
}  // namespace vela

#endif
