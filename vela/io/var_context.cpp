/*
 * Checks a declared variable against what a context holds, and supplies the conversions and size
 * arithmetic that contexts and readers share. The check goes from existence and type to the number
 * of dimensions and then to each extent, throwing std::runtime_error at the first failure.
 */
#include "vela/io/var_context.hpp"

#include <sstream>
#include <stdexcept>

namespace vela {
namespace io {

void var_context::dims_msg(std::ostream& msg,
                           const std::vector<std::size_t>& dims) const {
  msg << '(';
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i > 0)
      msg << ',';
    msg << dims[i];
  }
  msg << ')';
}

void validate_dims(const var_context& context, const std::string& stage,
                   const std::string& name, const std::string& base_type,
                   const std::vector<std::size_t>& dims_declared) {
  bool is_int_type = base_type == "int";
  if (is_int_type) {
    if (!context.contains_i(name)) {
      std::stringstream msg;
      // A name that only the real query knows exists with the wrong type, which deserves a
      // different message from a missing one.
      msg << (context.contains_r(name) ? "int variable contained non-int values"
                                       : "variable does not exist")
          << "; processing stage=" << stage << "; variable name=" << name
          << "; base type=" << base_type;
      throw std::runtime_error(msg.str());
    }
  } else if (!context.contains_r(name)) {
    std::stringstream msg;
    msg << "variable does not exist"
        << "; processing stage=" << stage << "; variable name=" << name
        << "; base type=" << base_type;
    throw std::runtime_error(msg.str());
  }
  // Integer variables are looked up through dims_r as well, so a context must answer it for them
  // too.
  std::vector<std::size_t> dims = context.dims_r(name);
  if (dims.size() != dims_declared.size()) {
    std::stringstream msg;
    msg << "mismatch in number dimensions declared and found in context"
        << "; processing stage=" << stage << "; variable name=" << name
        << "; dims declared=";
    context.dims_msg(msg, dims_declared);
    msg << "; dims found=";
    context.dims_msg(msg, dims);
    throw std::runtime_error(msg.str());
  }
  for (std::size_t i = 0; i < dims.size(); ++i) {
    // The reported position counts from zero: declared (2,3) against found (2,4) gives position=1.
    if (dims_declared[i] != dims[i]) {
      std::stringstream msg;
      msg << "mismatch in dimension declared and found in context"
          << "; processing stage=" << stage << "; variable name=" << name
          << "; position=" << i << "; dims declared=";
      context.dims_msg(msg, dims_declared);
      msg << "; dims found=";
      context.dims_msg(msg, dims);
      throw std::runtime_error(msg.str());
    }
  }
}

namespace internal {

std::vector<std::complex<double>> consecutive_complex(
    const std::vector<double>& v) {
  std::vector<std::complex<double>> result;
  result.reserve(v.size() / 2);
  // Testing k + 1 keeps the unsigned comparison right for an empty vector and drops an unpaired
  // last value: five values give two pairs.
  for (std::size_t k = 0; k + 1 < v.size(); k += 2)
    result.emplace_back(v[k], v[k + 1]);
  return result;
}

std::vector<double> to_double(const std::vector<int>& v) {
  return std::vector<double>(v.begin(), v.end());
}

bool has_zero_extent(const std::vector<std::size_t>& dims) {
  for (std::size_t d : dims)
    if (d == 0)
      return true;
  return false;
}

bool checked_product(const std::vector<std::size_t>& dims,
                     std::size_t& product) {
  product = 1;
  // Zero is looked for first because the larger extents before it could overflow: 2^40, 2^40, 0
  // has the product 0, not a failure.
  if (has_zero_extent(dims)) {
    product = 0;
    return true;
  }
  // No dimensions leave the product at 1, the count for a scalar. After a false return the product
  // is not meaningful, so test the result first.
  for (std::size_t d : dims)
    if (__builtin_mul_overflow(product, d, &product))
      return false;
  return true;
}

}  // namespace internal

}  // namespace io
}  // namespace vela
