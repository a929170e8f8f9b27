#ifndef VELA_IO_ARRAY_VAR_CONTEXT_HPP
#define VELA_IO_ARRAY_VAR_CONTEXT_HPP

#include "vela/io/map_var_context.hpp"

#include <string>
#include <vector>

namespace vela {
namespace io {

/**
 * A context built in memory from names, one flat value list and one
 * dimension list per name; the services use it for a unit metric.
 */
class array_var_context : public map_var_context {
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

  /** A declared extent of 0 passes at once, held or not. */
  void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const override;

 private:
  void add_r(const std::vector<std::string>& names,
             const std::vector<double>& values,
             const std::vector<std::vector<std::size_t>>& dims);
};

}  // namespace io
}  // namespace vela

#endif
