/*
 * Turns a method's name into a new object by searching one fixed table of factories in order.
 */
#include "velacli/methods/method_table.hpp"

namespace velacli {
namespace methods {

const std::vector<method_entry>& method_table() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const std::vector<method_entry> table = {
      {"sample", &make_sample},
      {"optimize", &make_optimize},
      {"variational", &make_variational},
      {"diagnose", &make_diagnose},
      {"generate_quantities", &make_generate_quantities},
      {"pathfinder", &make_pathfinder},
      {"log_prob", &make_log_prob},
      {"laplace", &make_laplace},
  };
  return table;
}

std::unique_ptr<method> make_method(const std::string& name) {
  // Comparing with a std::string compares characters, not pointers; case counts.
  for (const method_entry& entry : method_table())
    if (name == entry.name)
      return entry.make();
  return nullptr;
}

}  // namespace methods
}  // namespace velacli
