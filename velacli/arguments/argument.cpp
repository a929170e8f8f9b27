/*
 * Provides the fallback behaviour of a tree node without children, plus the token splitting and
 * indentation that other nodes share.
 */
#include "velacli/arguments/argument.hpp"

namespace velacli {

bool argument::parse_args(std::vector<std::string>& /* args */,
                          vela::callbacks::writer& /* info */,
                          vela::callbacks::writer& /* err */,
                          bool& /* help_flag */) {
  // Succeeds without consuming anything, so the next token stays for the enclosing node.
  return true;
}

void argument::find_arg(const std::string& name, const std::string& prefix,
                        std::vector<std::string>& valid_paths) const {
  if (name == name_)
    valid_paths.push_back(prefix + name_);
}

argument* argument::arg(const std::string& /* name */) { return nullptr; }

void argument::split_arg(const std::string& arg, std::string& name,
                         std::string& value) {
  // "iter=50" gives "iter" and "50"; "iter=" and "iter" give the same result, so callers compare
  // the whole token to tell them apart.
  const std::string::size_type pos = arg.find('=');
  if (pos == std::string::npos) {
    name = arg;
    value.clear();
  } else {
    name = arg.substr(0, pos);
    value = arg.substr(pos + 1);
  }
}

std::string argument::indent(int depth) const {
  // The depth must not be negative, as the cast would turn it into a huge length; depth 3 gives 6
  // blanks.
  return std::string(static_cast<std::size_t>(depth * indent_width_), ' ');
}

}  // namespace velacli
