#ifndef VELA_LANG_RETHROW_LOCATED_HPP
#define VELA_LANG_RETHROW_LOCATED_HPP

// Located exceptions: a failure inside a statement of the compiled model is
// rethrown with the statement's source location appended to its message.
// Standard logic and runtime errors keep their exact type, because callers
// decide by type (a std::domain_error rejects the point, anything else is
// fatal). The types that cannot carry a message of their own are wrapped in
// located_exception, which also names the caught type.

#include <exception>
#include <string>

namespace vela {
namespace lang {

template <typename E>
class located_exception : public E {
 public:
  located_exception(const std::string& what, const std::string& orig_type)
      : E(), what_(what + " [origin: " + orig_type + "]") {}

  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// Throws a new exception whose message is "Exception: ", e.what() and the
// location text, chosen by the dynamic type of e; never returns.
[[noreturn]] void rethrow_located(const std::exception& e,
                                  std::string location);

}  // namespace lang
}  // namespace vela

#endif
