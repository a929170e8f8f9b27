#ifndef VELA_IO_ARRAY_VAR_CONTEXT_HPP
#define VELA_IO_ARRAY_VAR_CONTEXT_HPP

#include "vela/io/var_context.hpp"

#include <complex>
#include <string>
#include <vector>

namespace vela {
namespace io {

/**
 * A context built in memory from names, one flat value list and one
 * dimension list per name; the services use it for a unit metric.
 */
class array_var_context : public var_context {
 public:
  /**
   * The values of name i are the next product(dims[i]) entries of values,
   * in column-major order; values left over at the end are ignored.
   *
   * @throw std::domain_error if there are more dimension lists than names
   *   or fewer values than the dimensions call for
   * @throw std::invalid_argument if there are more names than dimension
   *   lists
   */
  array_var_context(const std::vector<std::string>& names,
                    const std::vector<double>& values,
                    const std::vector<std::vector<std::size_t>>& dims);

  bool contains_r(const std::string& name) const override;
  std::vector<double> vals_r(const std::string& name) const override;
  std::vector<std::complex<double>> vals_c(
      const std::string& name) const override;
  std::vector<std::size_t> dims_r(const std::string& name) const override;
  bool contains_i(const std::string& name) const override;
  std::vector<int> vals_i(const std::string& name) const override;
  std::vector<std::size_t> dims_i(const std::string& name) const override;
  void names_r(std::vector<std::string>& names) const override;
  void names_i(std::vector<std::string>& names) const override;
  /** A declared extent of 0 passes at once, held or not. */
  void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const override;

 private:
  void add_r(const std::vector<std::string>& names,
             const std::vector<double>& values,
             const std::vector<std::vector<std::size_t>>& dims);

  internal::vars_r_map vars_r_;
  internal::vars_i_map vars_i_;
  const std::vector<double> empty_vec_r_;
  const std::vector<int> empty_vec_i_;
  const std::vector<std::size_t> empty_vec_ui_;
};

}  // namespace io
}  // namespace vela

#endif
