#ifndef VELACLI_ARGUMENTS_ARGUMENT_PARSER_HPP
#define VELACLI_ARGUMENTS_ARGUMENT_PARSER_HPP

#include "velacli/arguments/argument.hpp"

#include "vela/callbacks/writer.hpp"

#include <string>
#include <vector>

namespace velacli {

class arg_method;

/**
 * Gives each command-line token to the top-level argument it names, answers
 * help, help-all and info, prints the usage text, and reports a token that
 * no argument takes together with the places where it would be valid.
 *
 * The top-level arguments stay the caller's: the parser only puts the
 * method list in front of them and never frees anything.
 */
class argument_parser {
 public:
  /** Inserts a new method list at the front of `valid_args`. */
  explicit argument_parser(std::vector<argument*>& valid_args);

  /**
   * @param argc number of words, the program's name included
   * @param argv the words as the entry point receives them
   * @return 0 for a complete valid command line or after help or info,
   *   64 (usage error) otherwise
   */
  int parse_args(int argc, const char* const argv[],
                 vela::callbacks::writer& info, vela::callbacks::writer& err);

  /** Whether help or version information was printed. */
  bool help_shown() const { return help_flag_; }

  void print_usage(vela::callbacks::writer& w, const char* executable) const;

  /** The echo of the whole tree, one line per valued node. */
  void print(vela::callbacks::writer& w, const std::string& prefix = "") const;

  /** The top-level argument called `name`, or null. */
  argument* arg(const std::string& name) const;

  /** The method list, the first top-level argument. */
  arg_method& method() const;

 private:
  std::vector<argument*>& arguments_;
  bool help_flag_ = false;
  bool method_flag_ = false;
};

}  // namespace velacli

#endif
