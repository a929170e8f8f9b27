#ifndef VELA_SERVICES_UTIL_RANDOM_VAR_CONTEXT_HPP
#define VELA_SERVICES_UTIL_RANDOM_VAR_CONTEXT_HPP

// A variable context of the io family, but it draws its values through the
// model, so it lives above the model layer, beside its one user, the
// initial-value search.

#include "vela/io/var_context.hpp"
#include "vela/model/model_base.hpp"

#include <boost/random/mixmax.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace io {

/** The largest usable init radius: half the largest double, so that the
    width 2R of the interval of the draws is still finite. */
inline constexpr double max_init_radius = std::numeric_limits<double>::max()
                                          / 2;

/** The shortest decimal text that reads back as x ("nan", "inf" and
    "-inf" for those), so that a bound quoted in a message is exactly the
    bound that is checked: max_init_radius to 15 digits reads back as a
    larger double, which the check refuses. */
inline std::string shortest_decimal(double x) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, x);
  return std::string(text, end.ptr);
}

/**
 * Refuses an init radius R for which a uniform draw on [-R, R) cannot be
 * made: the draw rejects every result that is not below R, so for R <= 0,
 * an infinite or NaN R, or an R whose double 2R overflows (the width of
 * the interval) it would never return.
 *
 * @throw std::domain_error for such a radius
 */
inline void check_init_radius(double init_radius) {
  if (init_radius > 0 && init_radius <= max_init_radius)
    return;
  throw std::domain_error(
      "Initialization radius is " + shortest_decimal(init_radius)
      + ", but must be greater than 0 and at most "
      + shortest_decimal(max_init_radius)
      + ", half the largest finite number, so that the width of (-R, R) is "
        "finite (0 starts every parameter at unconstrained zero).");
}

/**
 * One random starting point for the model's parameters, answering the
 * variable-context queries by parameter name. Each unconstrained
 * coordinate is drawn uniformly on [-R, R) (or set to 0 when `init_zero`),
 * then mapped to constrained values with the model's `write_array`.
 * Chained behind the user's initial values it supplies every parameter
 * the user left out. It keeps no reference to the model or the generator.
 */
class random_var_context : public var_context {
 public:
  /**
   * @param model the model; its parameter names and dimensions are copied
   * @param rng generator, advanced by exactly one draw per unconstrained
   *   coordinate unless `init_zero`, then passed to `write_array`
   * @param init_radius R, ignored when `init_zero`
   * @param init_zero start every coordinate at 0 without drawing
   * @throw std::domain_error for an unusable radius (see
   *   `check_init_radius`), or the model's own exceptions
   */
  random_var_context(const vela::model::model_base& model,
                     boost::random::mixmax& rng, double init_radius,
                     bool init_zero)
      : unconstrained_params_(model.num_unconstrained_params(), 0.0) {
    model.get_param_names(names_, false, false);
    model.get_dims(dims_, false, false);
    if (!init_zero) {
      check_init_radius(init_radius);
      boost::random::uniform_real_distribution<double> unif(-init_radius,
                                                            init_radius);
      for (std::size_t i = 0; i < unconstrained_params_.size(); ++i)
        unconstrained_params_[i] = unif(rng);
    }
    std::vector<int> params_i;
    std::vector<double> constrained_params;
    model.write_array(rng, unconstrained_params_, params_i,
                      constrained_params, false, false, nullptr);
    vals_r_.reserve(names_.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      std::size_t size = 1;
      for (std::size_t d : dims_[i])
        size *= d;
      if (offset + size > constrained_params.size())
        throw std::logic_error(
            "random_var_context: the model wrote fewer constrained values "
            "than its dimensions declare");
      vals_r_.emplace_back(
          constrained_params.begin() + static_cast<std::ptrdiff_t>(offset),
          constrained_params.begin()
              + static_cast<std::ptrdiff_t>(offset + size));
      offset += size;
    }
  }

  bool contains_r(const std::string& name) const override {
    return find(name) < names_.size();
  }

  std::vector<double> vals_r(const std::string& name) const override {
    const std::size_t i = find(name);
    return i < names_.size() ? vals_r_[i] : std::vector<double>();
  }

  /** Consecutive values as (real, imaginary) pairs; an odd last value is
      not used. */
  std::vector<std::complex<double>> vals_c(
      const std::string& name) const override {
    std::vector<std::complex<double>> result;
    const std::size_t i = find(name);
    if (i == names_.size())
      return result;
    const std::vector<double>& v = vals_r_[i];
    result.reserve(v.size() / 2);
    for (std::size_t k = 0; k + 1 < v.size(); k += 2)
      result.emplace_back(v[k], v[k + 1]);
    return result;
  }

  std::vector<std::size_t> dims_r(const std::string& name) const override {
    const std::size_t i = find(name);
    return i < names_.size() ? dims_[i] : std::vector<std::size_t>();
  }

  bool contains_i(const std::string& /* name */) const override {
    return false;
  }

  std::vector<int> vals_i(const std::string& /* name */) const override {
    return std::vector<int>();
  }

  std::vector<std::size_t> dims_i(
      const std::string& /* name */) const override {
    return std::vector<std::size_t>();
  }

  void names_r(std::vector<std::string>& names) const override {
    names = names_;
  }

  void names_i(std::vector<std::string>& names) const override {
    names.clear();
  }

  void validate_dims(const std::string& stage, const std::string& name,
                     const std::string& base_type,
                     const std::vector<std::size_t>& dims_declared)
      const override {
    vela::io::validate_dims(*this, stage, name, base_type, dims_declared);
  }

  /** A copy of the drawn unconstrained point. */
  std::vector<double> unconstrained_values() const {
    return unconstrained_params_;
  }

 private:
  /** Index of the first parameter with this exact name, or the count. */
  std::size_t find(const std::string& name) const {
    std::size_t i = 0;
    while (i < names_.size() && names_[i] != name)
      ++i;
    return i;
  }

  std::vector<std::string> names_;
  std::vector<std::vector<std::size_t>> dims_;
  std::vector<double> unconstrained_params_;
  std::vector<std::vector<double>> vals_r_;
};

}  // namespace io
}  // namespace vela

#endif
