#ifndef VELA_FUZZ_FUZZ_CHECKS_HPP
#define VELA_FUZZ_FUZZ_CHECKS_HPP

#include "vela/io/var_context.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace vela {
namespace fuzz {

// The contract every reader of a context relies on: the product of a
// variable's dimensions is the number of its values. A breach aborts, so
// libFuzzer keeps the input.
inline void check_context(const vela::io::var_context& context) {
  std::vector<std::string> names;
  auto check = [&](const std::string& name, std::size_t count,
                   const std::vector<std::size_t>& dims) {
    // A zero extent makes the product 0, however large the others.
    std::size_t product = 1;
    bool zero = false;
    for (std::size_t d : dims)
      zero = zero || d == 0;
    for (std::size_t d : dims) {
      if (zero)
        break;
      if (product > static_cast<std::size_t>(-1) / d)
        std::abort();
      product *= d;
    }
    if (zero)
      product = 0;
    if (product != count)
      std::abort();
    (void)name;
  };
  context.names_r(names);
  for (const std::string& name : names)
    check(name, context.vals_r(name).size(), context.dims_r(name));
  context.names_i(names);
  for (const std::string& name : names) {
    if (!context.contains_i(name))
      std::abort();
    check(name, context.vals_i(name).size(), context.dims_i(name));
    context.vals_c(name);
  }
}

}  // namespace fuzz
}  // namespace vela

#endif
