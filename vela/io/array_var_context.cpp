#include "vela/io/array_var_context.hpp"

#include "vela/lib/vela_math/err.hpp"

#include <cstdint>
#include <limits>

namespace vela {
namespace io {

array_var_context::array_var_context(
    const std::vector<std::string>& names, const std::vector<double>& values,
    const std::vector<std::vector<std::size_t>>& dims) {
  add_r(names, values, dims);
}

void array_var_context::add_r(
    const std::vector<std::string>& names, const std::vector<double>& values,
    const std::vector<std::vector<std::size_t>>& dims) {
  vela::math::check_less_or_equal("validate_dims", "array_var_context",
                                  static_cast<std::uint64_t>(dims.size()),
                                  static_cast<std::uint64_t>(names.size()));
  // Every name needs its own dimension list; without one the values of the
  // later names could not be located.
  vela::math::check_size_match("array_var_context", "names",
                               static_cast<std::int64_t>(names.size()),
                               "dims", static_cast<std::int64_t>(dims.size()));
  // off[i] is where the values of name i begin. A product too large for
  // std::size_t saturates, so the count check below fails instead of
  // wrapping round to a small count.
  constexpr std::size_t saturated = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> off(dims.size() + 1, 0);
  for (std::size_t i = 0; i < dims.size(); ++i) {
    std::size_t size;
    if (off[i] == saturated || !internal::checked_product(dims[i], size)
        || __builtin_add_overflow(off[i], size, &off[i + 1]))
      off[i + 1] = saturated;
  }
  vela::math::check_less_or_equal(
      "validate_dims", "array_var_context",
      static_cast<std::uint64_t>(off[dims.size()]),
      static_cast<std::uint64_t>(values.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (vars_r_.count(names[i]))
      continue;
    vars_r_.emplace(
        names[i],
        std::make_pair(std::vector<double>(values.begin() + off[i],
                                           values.begin() + off[i + 1]),
                       dims[i]));
  }
}

void array_var_context::validate_dims(
    const std::string& stage, const std::string& name,
    const std::string& base_type,
    const std::vector<std::size_t>& dims_declared) const {
  if (internal::has_zero_extent(dims_declared))
    return;
  vela::io::validate_dims(*this, stage, name, base_type, dims_declared);
}

}  // namespace io
}  // namespace vela
