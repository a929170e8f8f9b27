/*
 * Supplies the echo, help and rejection text shared by lists and typed leaves, built from the
 * derived class's `print_value`, `print_valid` and `is_default`.
 */
#include "velacli/arguments/valued_argument.hpp"

namespace velacli {

void valued_argument::print(vela::callbacks::writer& w, int depth,
                            const std::string& prefix) const {
  // The prefix goes before the indent, so it starts the line at every depth.
  std::string line = prefix + indent(depth) + name_ + " = " + print_value();
  if (is_default())
    line += " (Default)";
  w(line);
}

// Writes the value as text; typed leaves override this to keep their own type.
void valued_argument::print(vela::callbacks::structured_writer& j) const {
  j.write(name_, print_value());
}

void valued_argument::print_help(vela::callbacks::writer& w, int depth,
                                 bool /* recurse */) {
  const std::string ind = indent(depth);
  const std::string sub = indent(1);
  w(ind + name_ + "=<" + value_type_ + ">");
  w(ind + sub + description_);
  w(ind + sub + "Valid values:" + print_valid());
  w(ind + sub + "Defaults to " + default_text_);
  w();
}

bool valued_argument::reject_value(const std::string& value,
                                   std::vector<std::string>& args,
                                   vela::callbacks::writer& err) const {
  // Both lines are written before the remaining tokens are cleared; callers return the false
  // result directly as their failed parse.
  err(value + " is not a valid value for \"" + name_ + "\"");
  err(indent(1) + "Valid values:" + print_valid());
  args.clear();
  return false;
}

}  // namespace velacli
