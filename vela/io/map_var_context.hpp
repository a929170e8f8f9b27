#ifndef VELA_IO_MAP_VAR_CONTEXT_HPP
#define VELA_IO_MAP_VAR_CONTEXT_HPP

#include "vela/io/var_context.hpp"

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace vela {
namespace io {

/**
 * The lookups of a context that owns its variables in two maps, real and
 * integer, from name to values and dimensions. Derived contexts fill the
 * maps and say how dimensions are validated. Names are listed in map
 * order; an integer variable also answers the real queries; a name not
 * held gives false or an empty vector.
 */
class map_var_context : public var_context {
 public:
  bool contains_r(const std::string& name) const override;
  std::vector<double> vals_r(const std::string& name) const override;
  /** Pairs consecutive real values: (v[0], v[1]), (v[2], v[3]), ... */
  std::vector<std::complex<double>> vals_c(
      const std::string& name) const override;
  std::vector<std::size_t> dims_r(const std::string& name) const override;
  bool contains_i(const std::string& name) const override;
  std::vector<int> vals_i(const std::string& name) const override;
  std::vector<std::size_t> dims_i(const std::string& name) const override;
  void names_r(std::vector<std::string>& names) const override;
  void names_i(std::vector<std::string>& names) const override;

 protected:
  map_var_context() = default;

  internal::vars_r_map vars_r_;
  internal::vars_i_map vars_i_;

 private:
  const std::vector<double> empty_vec_r_{};
  const std::vector<int> empty_vec_i_{};
  const std::vector<std::size_t> empty_vec_ui_{};
};

}  // namespace io
}  // namespace vela

#endif
