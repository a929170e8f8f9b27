/*
 * Parses, echoes, documents and looks up a choice among owned alternatives. Parsing takes the next
 * token from the back of the vector, moves `cursor_` to the matching alternative and hands it the
 * remaining tokens. Echo and `arg` then follow only `selected()`, while help and `find_arg` walk
 * all of `values_`. Both cursors must index an existing entry, so a list needs at least one
 * alternative before use.
 */
#include "velacli/arguments/list_argument.hpp"

#include <cstddef>
#include <utility>

namespace velacli {

list_argument::list_argument(std::string name, std::string description)
    : valued_argument(std::move(name), std::move(description),
                      "list element") {}

list_argument::~list_argument() {
  for (argument* a : values_)
    delete a;
}

void list_argument::print(vela::callbacks::writer& w, int depth,
                          const std::string& prefix) const {
  valued_argument::print(w, depth, prefix);
  selected().print(w, depth + 1, prefix);
}

void list_argument::print(vela::callbacks::structured_writer& j) const {
  j.begin_record(name_);
  j.write("value", print_value());
  selected().print(j);
  j.end_record();
}

void list_argument::print_help(vela::callbacks::writer& w, int depth,
                               bool recurse) {
  // Set here because the alternatives do not exist yet when the base constructor runs.
  default_text_ = values_[static_cast<std::size_t>(default_cursor_)]->name();
  valued_argument::print_help(w, depth, recurse);
  if (recurse)
    for (argument* a : values_)
      a->print_help(w, depth + 1, true);
}

bool list_argument::parse_args(std::vector<std::string>& args,
                               vela::callbacks::writer& info,
                               vela::callbacks::writer& err,
                               bool& help_flag) {
  if (args.empty())
    return true;
  std::string token_name;
  std::string token_value;
  split_arg(args.back(), token_name, token_value);
  // Another node's token stays in place for the caller, and the current selection is kept.
  if (token_name != name_)
    return true;
  args.pop_back();
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (values_[i]->name() == token_value) {
      // Selected before its own tokens are parsed, so the choice stands even if that parse fails.
      cursor_ = static_cast<int>(i);
      return values_[i]->parse_args(args, info, err, help_flag);
    }
  }
  return reject_value(token_value, args, err);
}

void list_argument::find_arg(const std::string& name,
                             const std::string& prefix,
                             std::vector<std::string>& valid_paths) const {
  // The path form has an underscore, unlike the help's "list element".
  if (name == name_)
    valid_paths.push_back(prefix + name_ + "=<list_element>");
  // Unselected alternatives are searched too: below a list `method`, paths start with "method=".
  const std::string sub_prefix = prefix + name_ + "=";
  for (const argument* a : values_)
    a->find_arg(name, sub_prefix, valid_paths);
}

argument* list_argument::arg(const std::string& name) {
  return selected().name() == name ? &selected() : nullptr;
}

std::string list_argument::print_value() const { return value(); }

std::string list_argument::print_valid() const {
  std::string text = " ";
  // Choices `a` and `b` give " a, b"; the leading blank follows "Valid values:".
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i > 0)
      text += ", ";
    text += values_[i]->name();
  }
  return text;
}

// Compares the choice alone; changed settings inside the default alternative do not count.
bool list_argument::is_default() const { return cursor_ == default_cursor_; }

std::string list_argument::value() const { return selected().name(); }

}  // namespace velacli
