#ifndef VELACLI_METHODS_ARGUMENT_LOOKUP_HPP
#define VELACLI_METHODS_ARGUMENT_LOOKUP_HPP

// Short forms of the typed lookups that the method files read their
// settings with.

#include "velacli/arguments/argument.hpp"
#include "velacli/arguments/get_arg_val.hpp"
#include "velacli/arguments/list_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"

#include <stdexcept>

namespace velacli {
namespace methods {

/** The value of the leaf at the path of names below `root`. */
template <typename T, typename Root, typename... Names>
T value_of(Root& root, Names... names) {
  return get_arg_val<singleton_argument<T>>(root, names...);
}

/** `node` as a list argument; throws when it is none. */
inline list_argument* as_list(argument* node) {
  auto* list = dynamic_cast<list_argument*>(node);
  if (list == nullptr)
    throw std::invalid_argument("encountered nullptr");
  return list;
}

/** The child `name` of `node`; throws when there is none. */
inline argument* child(argument* node, const char* name) {
  argument* found = internal::get_arg_pointer(node, name);
  if (found == nullptr)
    throw std::invalid_argument("encountered nullptr");
  return found;
}

/** The value of the list argument at the path of names below `root`. */
template <typename... Names>
std::string choice_of(argument& root, const char* first, Names... rest) {
  return as_list(internal::walk(&root, first, rest...))->value();
}

}  // namespace methods
}  // namespace velacli

#endif
