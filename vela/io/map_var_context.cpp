/*
 * Answers lookups by name from the real and integer maps that a derived context fills. Real
 * queries try the real map first and fall back to the integer map, while integer queries never
 * look at real values. Results are returned by value, so callers cannot change the maps through
 * them.
 */
#include "vela/io/map_var_context.hpp"

namespace vela {
namespace io {

bool map_var_context::contains_i(const std::string& name) const {
  return vars_i_.find(name) != vars_i_.end();
}

bool map_var_context::contains_r(const std::string& name) const {
  return vars_r_.find(name) != vars_r_.end() || contains_i(name);
}

std::vector<double> map_var_context::vals_r(const std::string& name) const {
  auto r = vars_r_.find(name);
  if (r != vars_r_.end())
    return r->second.first;
  auto i = vars_i_.find(name);
  if (i != vars_i_.end())
    return internal::to_double(i->second.first);
  return empty_vec_r_;
}

std::vector<std::complex<double>> map_var_context::vals_c(
    const std::string& name) const {
  // Going through vals_r lets an integer variable serve as complex too: 1, 2, 3, 4 gives (1,2) and
  // (3,4).
  return internal::consecutive_complex(vals_r(name));
}

std::vector<std::size_t> map_var_context::dims_r(
    const std::string& name) const {
  auto r = vars_r_.find(name);
  if (r != vars_r_.end())
    return r->second.second;
  auto i = vars_i_.find(name);
  if (i != vars_i_.end())
    return i->second.second;
  return empty_vec_ui_;
}

std::vector<int> map_var_context::vals_i(const std::string& name) const {
  auto i = vars_i_.find(name);
  return i != vars_i_.end() ? i->second.first : empty_vec_i_;
}

std::vector<std::size_t> map_var_context::dims_i(
    const std::string& name) const {
  auto i = vars_i_.find(name);
  return i != vars_i_.end() ? i->second.second : empty_vec_ui_;
}

// Lists the real map alone, so an integer variable is absent here although contains_r accepts its
// name.
void map_var_context::names_r(std::vector<std::string>& names) const {
  names.clear();
  names.reserve(vars_r_.size());
  for (const auto& v : vars_r_)
    names.push_back(v.first);
}

void map_var_context::names_i(std::vector<std::string>& names) const {
  names.clear();
  names.reserve(vars_i_.size());
  for (const auto& v : vars_i_)
    names.push_back(v.first);
}

}  // namespace io
}  // namespace vela
