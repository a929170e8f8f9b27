#ifndef VELA_JSON_JSON_ERROR_HPP
#define VELA_JSON_JSON_ERROR_HPP

#include <stdexcept>
#include <string>

namespace vela {
namespace json {

/** The exception of every syntax and content error of a JSON data file. */
class json_error : public std::logic_error {
 public:
  explicit json_error(const std::string& what) : std::logic_error(what) {}
};

}  // namespace json
}  // namespace vela

#endif
