/*
 * Answers each lookup with false or an empty vector and holds no state, so calls may come in any
 * order. Because both contains queries return false, validate_dims ends in the shared check's
 * "variable does not exist" error for any name, even one declared with a zero extent.
 */
#ifndef VELA_IO_EMPTY_VAR_CONTEXT_HPP
#define VELA_IO_EMPTY_VAR_CONTEXT_HPP

#include "vela/io/var_context.hpp"

#include <complex>
#include <string>
#include <vector>

namespace vela {
namespace io {

/** A context that holds nothing: the stand-in when no file is named. */
class empty_var_context : public var_context {
 public:
  empty_var_context() {}
  bool contains_r(const std::string&) const override { return false; }
  std::vector<double> vals_r(const std::string&) const override { return {}; }
  std::vector<std::complex<double>> vals_c(
      const std::string&) const override {
    return {};
  }
  std::vector<std::size_t> dims_r(const std::string&) const override {
    return {};
  }
  bool contains_i(const std::string&) const override { return false; }
  std::vector<int> vals_i(const std::string&) const override { return {}; }
  std::vector<std::size_t> dims_i(const std::string&) const override {
    return {};
  }
  // Clearing matters when the caller reuses a vector: names left from another context would
  // otherwise look like this one's.
  void names_r(std::vector<std::string>& names) const override {
    names.clear();
  }
  void names_i(std::vector<std::string>& names) const override {
    names.clear();
  }
  // No zero-size shortcut: every declared variable is missing.
  void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const override {
    // The qualification is needed: the member of the same name hides the free function.
    vela::io::validate_dims(*this, stage, name, base_type, dims_declared);
  }
};

}  // namespace io
}  // namespace vela

#endif
