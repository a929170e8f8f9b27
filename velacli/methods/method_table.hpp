#ifndef VELACLI_METHODS_METHOD_TABLE_HPP
#define VELACLI_METHODS_METHOD_TABLE_HPP

// The methods the driver can run, by the name of their choice in the
// `method` list.

#include "velacli/methods/method.hpp"

#include <memory>
#include <string>
#include <vector>

namespace velacli {
namespace methods {

/** One row of the table: a method's name and the factory of its object. */
struct method_entry {
  const char* name;
  std::unique_ptr<method> (*make)();
};

/** Every method, in the order of the `method` list. */
const std::vector<method_entry>& method_table();

/** A new object of the method `name`, or null when the table has none. */
std::unique_ptr<method> make_method(const std::string& name);

// The factories, one per method file.
std::unique_ptr<method> make_sample();
std::unique_ptr<method> make_optimize();
std::unique_ptr<method> make_variational();
std::unique_ptr<method> make_diagnose();
std::unique_ptr<method> make_generate_quantities();
std::unique_ptr<method> make_pathfinder();
std::unique_ptr<method> make_log_prob();
std::unique_ptr<method> make_laplace();

}  // namespace methods
}  // namespace velacli

#endif
