#ifndef VELA_IO_CHAINED_VAR_CONTEXT_HPP
#define VELA_IO_CHAINED_VAR_CONTEXT_HPP

#include "vela/io/var_context.hpp"

#include <complex>
#include <string>
#include <vector>

namespace vela {
namespace io {

/**
 * Two borrowed contexts seen as one: a name held by the first is answered
 * by the first. The initial-value search puts the user's values in front
 * of random ones this way. Both contexts must outlive this one.
 */
class chained_var_context : public var_context {
 public:
  chained_var_context(const var_context& first, const var_context& second)
      : first_(first), second_(second) {}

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
  void validate_dims(
      const std::string& stage, const std::string& name,
      const std::string& base_type,
      const std::vector<std::size_t>& dims_declared) const override;

 private:
  const var_context& first_;
  const var_context& second_;
};

}  // namespace io
}  // namespace vela

#endif
