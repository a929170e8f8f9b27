#ifndef VELA_IO_VAR_CONTEXT_HPP
#define VELA_IO_VAR_CONTEXT_HPP

#include <complex>
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace io {

/**
 * A read-only store of named real and integer variables. Each variable is
 * one flat sequence of values in column-major order (first index fastest)
 * together with its dimensions; a scalar has no dimensions and one value.
 * Integer variables also answer every real query, converted to double.
 * Names that are not held give false or empty results; only
 * validate_dims raises.
 */
class var_context {
 public:
  virtual ~var_context() {}
  virtual bool contains_r(const std::string& name) const = 0;
  virtual std::vector<double> vals_r(const std::string& name) const = 0;
  virtual std::vector<std::complex<double>> vals_c(
      const std::string& name) const = 0;
  virtual std::vector<std::size_t> dims_r(const std::string& name) const = 0;
  virtual bool contains_i(const std::string& name) const = 0;
  virtual std::vector<int> vals_i(const std::string& name) const = 0;
  virtual std::vector<std::size_t> dims_i(const std::string& name) const = 0;
  virtual void names_r(std::vector<std::string>& names) const = 0;
  virtual void names_i(std::vector<std::string>& names) const = 0;
  /**
   * Returns if the variable exists with the base type ("int" for an
   * integer variable, anything else for a real one) and exactly the
   * declared dimensions; throws std::runtime_error otherwise.
   */
  virtual void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const = 0;

  /** Appends a dimension list as "(2,3)", "(5)" or "()". */
  void dims_msg(std::ostream& msg, const std::vector<std::size_t>& dims) const;
};

/**
 * The dimension check shared by the contexts: presence and base type
 * first, then the number of dimensions, then each extent.
 */
void validate_dims(const var_context& context, const std::string& stage,
                   const std::string& name, const std::string& base_type,
                   const std::vector<std::size_t>& dims_declared);

namespace internal {

/** The stored layout of the contexts that own their variables. */
using vars_r_map = std::map<std::string, std::pair<std::vector<double>,
                                                   std::vector<std::size_t>>>;
using vars_i_map = std::map<std::string, std::pair<std::vector<int>,
                                                   std::vector<std::size_t>>>;

/** Reads (v[0], v[1]), (v[2], v[3]), ...; an odd last value is unused. */
std::vector<std::complex<double>> consecutive_complex(
    const std::vector<double>& v);

std::vector<double> to_double(const std::vector<int>& v);

/** True if any extent is 0; an empty list (a scalar) is not zero-sized. */
bool has_zero_extent(const std::vector<std::size_t>& dims);

/**
 * Product of the extents (1 for none), or false when it does not fit a
 * std::size_t: an overflowed product could wrap to a small count and let
 * readers index past the values.
 */
bool checked_product(const std::vector<std::size_t>& dims,
                     std::size_t& product);

}  // namespace internal

}  // namespace io
}  // namespace vela

#endif
