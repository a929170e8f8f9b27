#ifndef VELA_JSON_JSON_DATA_HPP
#define VELA_JSON_JSON_DATA_HPP

#include "vela/io/map_var_context.hpp"
#include "vela/json/json_error.hpp"

#include <complex>
#include <istream>
#include <string>
#include <vector>

namespace vela {
namespace json {

/**
 * The variable context read from a JSON data file: one root object whose
 * members are the variables. Arrays are listed row-major in the file and
 * held column-major; the slots of tuples are held under dotted names.
 */
class json_data : public vela::io::map_var_context {
 public:
  /** @throw json_error on every syntax and content error */
  explicit json_data(std::istream& in);

  /**
   * Reads the root member named `member` alone: every other member is read
   * for syntax only, as a member whose key is no variable name is, whatever
   * its value. An inverse metric saved by an adaptive run holds its step
   * size and the metric's type, a string, beside the metric.
   *
   * @throw json_error on every syntax error and every content error of
   *   that member
   */
  json_data(std::istream& in, const std::string& member);

  /**
   * Complex numbers are written as innermost [real, imaginary] pairs, so
   * after the column-major reordering the real parts are the values whose
   * last index is 0 and the imaginary parts those whose last index is 1.
   */
  std::vector<std::complex<double>> vals_c(
      const std::string& name) const override;
  /**
   * Dimensions are checked before presence, and a declared extent of 0
   * passes whether or not the variable is held.
   */
  void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const override;
};

}  // namespace json
}  // namespace vela

#endif
