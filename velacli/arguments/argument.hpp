#ifndef VELACLI_ARGUMENTS_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_ARGUMENT_HPP

#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velacli {

/**
 * One node of the command-line argument tree. Every option is a node owned
 * by its parent; the top-level nodes are owned by the driver.
 *
 * Tokens travel as one vector held in reverse order: its last element is the
 * next token to read, and consuming a token removes that element.
 */
class argument {
 public:
  argument(const argument&) = delete;
  argument& operator=(const argument&) = delete;
  virtual ~argument() = default;

  /** One line per node: the echo of the configuration. */
  virtual void print(vela::callbacks::writer& w, int depth,
                     const std::string& prefix) const = 0;

  /** The node as members of the enclosing record. */
  virtual void print(vela::callbacks::structured_writer& j) const = 0;

  virtual void print_help(vela::callbacks::writer& w, int depth,
                          bool recurse) = 0;

  /**
   * Consumes the tokens of this node's subtree from the back of `args`.
   * @return false when a token of the subtree is bad
   */
  virtual bool parse_args(std::vector<std::string>& args,
                          vela::callbacks::writer& info,
                          vela::callbacks::writer& err, bool& help_flag);

  /** Appends the full paths under which `name` is a valid argument. */
  virtual void find_arg(const std::string& name, const std::string& prefix,
                        std::vector<std::string>& valid_paths) const;

  /** The direct sub-argument called `name`, or null. */
  virtual argument* arg(const std::string& name);

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }

  /**
   * Splits a token at its first "=": "a=b=c" gives "a" and "b=c"; a token
   * without "=" is all name and an empty value.
   */
  static void split_arg(const std::string& arg, std::string& name,
                        std::string& value);

 protected:
  argument(std::string name, std::string description)
      : name_(std::move(name)), description_(std::move(description)) {}

  /** Blanks for `depth` levels of indentation. */
  std::string indent(int depth) const;

  std::string name_;
  std::string description_;
  // Every printed form (echo, help, error lines) indents by this unit;
  // the CSV headers that users parse back depend on it.
  int indent_width_ = 2;
};

namespace internal {

/**
 * A new node built from `args`, appended to `nodes`, whose owner then owns
 * it (and frees it also when a later node fails to build).
 */
template <typename Node, typename... Args>
Node& add_node(std::vector<argument*>& nodes, Args&&... args) {
  auto node = std::make_unique<Node>(std::forward<Args>(args)...);
  nodes.push_back(node.get());
  return *node.release();
}

}  // namespace internal

}  // namespace velacli

#endif
