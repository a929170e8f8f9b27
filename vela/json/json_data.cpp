/*
 * Fills the inherited variable maps from a JSON stream and answers two kinds of query on them.
 * Each constructor lends vars_r_ and vars_i_ by reference to a handler that lives only for the
 * parse, so the maps are complete when the constructor returns, and an error leaves no object
 * behind. The complex reader and the dimension check work later through the inherited lookups by
 * name and change nothing.
 */
#include "vela/json/json_data.hpp"

#include "vela/json/json_data_handler.hpp"
#include "vela/json/rapidjson_parser.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace vela {
namespace json {

using vela::io::internal::checked_product;
using vela::io::internal::has_zero_extent;

json_data::json_data(std::istream& in) {
  json_data_handler handler(vars_r_, vars_i_);
  rapidjson_parse(in, handler);
}

json_data::json_data(std::istream& in, const std::string& member) {
  json_data_handler handler(vars_r_, vars_i_, member);
  rapidjson_parse(in, handler);
}

std::vector<std::complex<double>> json_data::vals_c(
    const std::string& name) const {
  std::vector<std::complex<double>> result;
  std::vector<std::size_t> dims = dims_r(name);
  // Without dimensions there is no last extent to split on, and dims.end() - 1 below would not be
  // a valid position.
  if (dims.empty())
    return result;
  std::vector<double> v = vals_r(name);
  std::size_t n = v.size();
  std::size_t d;
  // The distance d between the two parts is the product of the extents before the last. With dims
  // {3, 2} d is 3, so six values give the pairs (v[0], v[3]), (v[1], v[4]) and (v[2], v[5]).
  if (!checked_product(
          std::vector<std::size_t>(dims.begin(), dims.end() - 1), d))
    return result;
  // Element i pairs v[i] with v[i + d]. With a last extent of 2 that is
  // n / 2 pairs; any other last extent is not complex data, and pairs
  // reaching past the last value are left out.
  std::size_t count = std::min(n / 2, n > d ? n - d : 0);
  result.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    result.emplace_back(v[i], v[i + d]);
  return result;
}

void json_data::validate_dims(
    const std::string& stage, const std::string& name,
    const std::string& base_type,
    const std::vector<std::size_t>& dims_declared) const {
  std::vector<std::size_t> dims = dims_r(name);
  auto number_mismatch = [&]() {
    std::stringstream msg;
    msg << "mismatch in number dimensions declared and found in context"
        << "; processing stage=" << stage << "; variable name=" << name
        << "; dims declared=";
    dims_msg(msg, dims_declared);
    msg << "; dims found=";
    dims_msg(msg, dims);
    throw std::runtime_error(msg.str());
  };
  // A product is 0 exactly when an extent is; testing the extents avoids a
  // product that wraps round to 0.
  bool declared_zero = has_zero_extent(dims_declared);
  if (dims.empty()) {
    if (!dims_declared.empty()) {
      if (declared_zero)
        return;
      number_mismatch();
    }
  } else if (dims_declared.empty()) {
    number_mismatch();
  } else {
    // The number of dimensions may differ here: an empty array [] is read as {0}, which must match
    // a declared {0, 3} because it cannot show its inner extents. The type check is skipped too.
    if (has_zero_extent(dims) && declared_zero)
      return;
    if (dims.size() != dims_declared.size())
      number_mismatch();
    // number_mismatch throws on each call, so both lists have the same length here and one index
    // serves both.
    for (std::size_t i = 0; i < dims.size(); ++i) {
      if (dims_declared[i] != dims[i]) {
        std::stringstream msg;
        msg << "mismatch in dimension declared and found in context"
            << "; processing stage=" << stage << "; variable name=" << name
            << "; position=" << i << "; dims declared=";
        dims_msg(msg, dims_declared);
        msg << "; dims found=";
        dims_msg(msg, dims);
        throw std::runtime_error(msg.str());
      }
    }
  }
  if (base_type == "int") {
    if (contains_i(name))
      return;
    std::stringstream msg;
    msg << (contains_r(name) ? "int variable contained non-int values"
                             : "variable does not exist")
        << "; processing stage=" << stage << "; variable name=" << name
        << "; base type=" << base_type;
    throw std::runtime_error(msg.str());
  }
  if (contains_r(name))
    return;
  std::stringstream msg;
  msg << "variable does not exist"
      << "; processing stage=" << stage << "; variable name=" << name
      << "; base type=" << base_type;
  throw std::runtime_error(msg.str());
}

}  // namespace json
}  // namespace vela
