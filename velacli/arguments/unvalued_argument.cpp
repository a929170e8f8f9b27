/*
 * Gives a list alternative without settings its help text and help-token handling, while both echo
 * forms stay empty.
 */
#include "velacli/arguments/unvalued_argument.hpp"

namespace velacli {

void unvalued_argument::print(vela::callbacks::writer& /* w */,
                              int /* depth */,
                              const std::string& /* prefix */) const {}

// The enclosing list has already written this name as its "value".
void unvalued_argument::print(
    vela::callbacks::structured_writer& /* j */) const {}

void unvalued_argument::print_help(vela::callbacks::writer& w, int depth,
                                   bool /* recurse */) {
  const std::string ind = indent(depth);
  w(ind + name_);
  w(ind + indent(1) + description_);
  w();
}

bool unvalued_argument::parse_args(std::vector<std::string>& args,
                                   vela::callbacks::writer& info,
                                   vela::callbacks::writer& /* err */,
                                   bool& help_flag) {
  // No tokens left is normal here, since the choice needs nothing after it.
  if (args.empty())
    return true;
  if (args.back() == "help" || args.back() == "help-all") {
    print_help(info, 0, false);
    help_flag = true;
    // Dropping the remaining tokens stops further parsing after help; any other token is left for
    // the caller.
    args.clear();
  }
  return true;
}

}  // namespace velacli
