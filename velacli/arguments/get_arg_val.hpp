#ifndef VELACLI_ARGUMENTS_GET_ARG_VAL_HPP
#define VELACLI_ARGUMENTS_GET_ARG_VAL_HPP

#include "velacli/arguments/argument.hpp"
#include "velacli/arguments/argument_parser.hpp"

#include <stdexcept>
#include <string>

namespace velacli {

namespace internal {

/** The child of `node` called `name`, or null (also for a null node). */
inline argument* get_arg_pointer(argument* node, const char* name) {
  return node == nullptr ? nullptr : node->arg(name);
}

inline argument* walk(argument* node) { return node; }

/**
 * Follows a path of names down from `node`: a list answers only for its
 * selected choice, so the path follows the selected branches. A missing
 * name anywhere on the path gives null.
 */
template <typename... Names>
argument* walk(argument* node, const char* name, Names... rest) {
  return walk(get_arg_pointer(node, name), rest...);
}

/** The value of the leaf `node`, which must be a `Leaf`. */
template <typename Leaf>
typename Leaf::value_t leaf_value(argument* node, const char* last) {
  auto* leaf = dynamic_cast<Leaf*>(node);
  if (leaf == nullptr)
    throw std::invalid_argument(std::string("Argument ") + last
                                + " does not hold a value of the "
                                  "requested type");
  return leaf->value();
}

inline const char* last_name(const char* name) { return name; }

template <typename... Names>
const char* last_name(const char* /* name */, Names... rest) {
  return last_name(rest...);
}

}  // namespace internal

/** The node at the end of a path from the top level, or null. */
template <typename... Names>
argument* get_arg(const argument_parser& parser, const char* first,
                  Names... rest) {
  return internal::walk(parser.arg(first), rest...);
}

/**
 * The value of the top-level leaf `name`.
 * @throw std::invalid_argument "Unable to find: " and the name
 */
template <typename Leaf>
typename Leaf::value_t get_arg_val(const argument_parser& parser,
                                   const char* name) {
  argument* node = parser.arg(name);
  if (node == nullptr)
    throw std::invalid_argument(std::string("Unable to find: ") + name);
  return internal::leaf_value<Leaf>(node, name);
}

/**
 * The value of the leaf at the end of a path from the top level, for
 * example "method", "sample", "adapt", "delta".
 * @throw std::invalid_argument "encountered nullptr" when a name is missing
 */
template <typename Leaf, typename... Names>
typename Leaf::value_t get_arg_val(const argument_parser& parser,
                                   const char* first, const char* second,
                                   Names... rest) {
  argument* node = get_arg(parser, first, second, rest...);
  if (node == nullptr)
    throw std::invalid_argument("encountered nullptr");
  return internal::leaf_value<Leaf>(node, internal::last_name(second, rest...));
}

/**
 * The value of the child leaf `name` of a group, or of the selected choice
 * of a list.
 * @throw std::invalid_argument "Unable to find: " and the name
 */
template <typename Leaf>
typename Leaf::value_t get_arg_val(argument& root, const char* name) {
  argument* node = internal::get_arg_pointer(&root, name);
  if (node == nullptr)
    throw std::invalid_argument(std::string("Unable to find: ") + name);
  return internal::leaf_value<Leaf>(node, name);
}

/**
 * The value of the leaf at the end of a path below a node; for a list the
 * first name is its selected choice.
 * @throw std::invalid_argument "encountered nullptr" when a name is missing
 */
template <typename Leaf, typename... Names>
typename Leaf::value_t get_arg_val(argument& root, const char* first,
                                   const char* second, Names... rest) {
  argument* node = internal::walk(&root, first, second, rest...);
  if (node == nullptr)
    throw std::invalid_argument("encountered nullptr");
  return internal::leaf_value<Leaf>(node, internal::last_name(second, rest...));
}

}  // namespace velacli

#endif
