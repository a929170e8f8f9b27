/*
 * Answers each lookup from the first context if it holds the name and otherwise from the second,
 * asking again on every call and storing nothing. Name listings join both contexts, and dimension
 * checks run against the combined view.
 */
#include "vela/io/chained_var_context.hpp"

namespace vela {
namespace io {

bool chained_var_context::contains_r(const std::string& name) const {
  return first_.contains_r(name) || second_.contains_r(name);
}

std::vector<double> chained_var_context::vals_r(const std::string& name) const {
  // A name held by neither goes to the second context, which decides the result.
  return first_.contains_r(name) ? first_.vals_r(name) : second_.vals_r(name);
}

std::vector<std::complex<double>> chained_var_context::vals_c(
    const std::string& name) const {
  // Complex values have no membership test of their own; contains_r chooses the context.
  return first_.contains_r(name) ? first_.vals_c(name) : second_.vals_c(name);
}

std::vector<std::size_t> chained_var_context::dims_r(
    const std::string& name) const {
  return first_.contains_r(name) ? first_.dims_r(name) : second_.dims_r(name);
}

bool chained_var_context::contains_i(const std::string& name) const {
  return first_.contains_i(name) || second_.contains_i(name);
}

std::vector<int> chained_var_context::vals_i(const std::string& name) const {
  return first_.contains_i(name) ? first_.vals_i(name) : second_.vals_i(name);
}

// Decided by contains_r, not contains_i: a name the first context holds as
// a real variable answers with the first's (empty) integer dimensions.
std::vector<std::size_t> chained_var_context::dims_i(
    const std::string& name) const {
  return first_.contains_r(name) ? first_.dims_i(name) : second_.dims_i(name);
}

void chained_var_context::names_r(std::vector<std::string>& names) const {
  first_.names_r(names);
  std::vector<std::string> more;
  // Collected in a separate vector, so the second context cannot disturb the names already
  // gathered. Nothing removes duplicates: if both list "x", it appears twice.
  second_.names_r(more);
  names.insert(names.end(), more.begin(), more.end());
}

void chained_var_context::names_i(std::vector<std::string>& names) const {
  first_.names_i(names);
  std::vector<std::string> more;
  second_.names_i(more);
  names.insert(names.end(), more.begin(), more.end());
}

void chained_var_context::validate_dims(
    const std::string& stage, const std::string& name,
    const std::string& base_type,
    const std::vector<std::size_t>& dims_declared) const {
  // The qualifier is needed because this member hides the namespace function of the same name.
  // Passing *this makes its lookups follow the first-then-second rule.
  vela::io::validate_dims(*this, stage, name, base_type, dims_declared);
}

}  // namespace io
}  // namespace vela
