/*
 * Rebuilds a caught exception as a new one with the location in its message: the text is composed
 * once, then a chain of type tests picks what to throw.
 */
#include "vela/lang/rethrow_located.hpp"

#include <new>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

namespace vela {
namespace lang {

namespace {

template <typename T>
bool is_type(const std::exception& e) {
  // Casting a pointer makes a mismatch yield null instead of throwing std::bad_cast; classes
  // derived from T match too.
  return dynamic_cast<const T*>(&e) != nullptr;
}

}  // namespace

void rethrow_located(const std::exception& e, std::string location) {
  std::ostringstream o;
  o << "Exception: " << e.what() << location;
  const std::string s = o.str();

  // The order matters: each specific type is tested before its base, so a
  // std::out_of_range stays an out_of_range and not a plain logic_error.
  if (is_type<std::bad_alloc>(e))
    throw located_exception<std::bad_alloc>(s, "bad_alloc");
  if (is_type<std::bad_cast>(e))
    throw located_exception<std::bad_cast>(s, "bad_cast");
  if (is_type<std::bad_exception>(e))
    throw located_exception<std::bad_exception>(s, "bad_exception");
  if (is_type<std::bad_typeid>(e))
    throw located_exception<std::bad_typeid>(s, "bad_typeid");
  if (is_type<std::domain_error>(e)) throw std::domain_error(s);
  if (is_type<std::invalid_argument>(e)) throw std::invalid_argument(s);
  if (is_type<std::length_error>(e)) throw std::length_error(s);
  if (is_type<std::out_of_range>(e)) throw std::out_of_range(s);
  if (is_type<std::logic_error>(e)) throw std::logic_error(s);
  if (is_type<std::overflow_error>(e)) throw std::overflow_error(s);
  if (is_type<std::range_error>(e)) throw std::range_error(s);
  if (is_type<std::underflow_error>(e)) throw std::underflow_error(s);
  // Also takes unlisted subclasses: a std::system_error leaves as a plain runtime_error, without
  // its error code.
  if (is_type<std::runtime_error>(e)) throw std::runtime_error(s);
  // The unconditional throw keeps the [[noreturn]] promise.
  throw located_exception<std::exception>(s, "unknown original type");
}

}  // namespace lang
}  // namespace vela
