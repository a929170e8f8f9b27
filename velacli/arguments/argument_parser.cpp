/*
 * Drives the parsing of a command line over the top-level arguments. The words go into a reversed
 * token vector, and each pass of the main loop hands the vector to the argument named by its last
 * token, which consumes its own subtree and leaves the rest. Help and version requests end the
 * parse early with code 0, while an unknown token ends it with an error and suggestions gathered
 * from the whole tree. The method list must stay first among the arguments, because both the
 * parsing and the usage text rely on that position.
 */
#include "velacli/arguments/argument_parser.hpp"

#include "velacli/arguments/arg_method.hpp"
#include "velacli/write_version.hpp"

#include <iomanip>
#include <sstream>

namespace velacli {

namespace {

// Usage error of the parser (the services' return-code convention).
constexpr int usage_error = 64;

// The two leading blanks and the name fill a field of 12 characters, so
// names of up to 10 characters line up their descriptions at column 15;
// longer names are not cut.
std::string table_line(const std::string& name,
                       const std::string& description) {
  std::stringstream line;
  line << std::left << std::setw(12) << ("  " + name) << "  " << description;
  return line.str();
}

}  // namespace

argument_parser::argument_parser(std::vector<argument*>& valid_args)
    : arguments_(valid_args) {
  // The parser holds a reference, so this insertion changes the caller's own vector, and the new
  // node becomes the caller's to free along with the others.
  arguments_.insert(arguments_.begin(), new arg_method());
}

int argument_parser::parse_args(int argc, const char* const argv[],
                                vela::callbacks::writer& info,
                                vela::callbacks::writer& err) {
  if (argc <= 1) {
    // With argc of 0 there is no program name to read, so an empty one is printed.
    print_usage(info, argc > 0 ? argv[0] : "");
    return usage_error;
  }

  std::vector<std::string> tokens;
  // Pushing from the last word down to argv[1] leaves the first word at the back, where removing
  // it is cheap: "a b c" is stored as c, b, a.
  for (int i = argc - 1; i > 0; --i)
    tokens.push_back(argv[i]);

  help_flag_ = false;
  // A copy, from which each argument is struck once used; a second "method=..." thus finds no
  // taker and is reported, while the full list stays intact for help and suggestions.
  std::vector<argument*> available(arguments_);
  bool valid = true;
  bool all_taken = true;

  const arg_method& methods = method();

  while (!tokens.empty()) {
    std::string token = tokens.back();

    // A bare method name stands for method=name until a method is seen.
    if (!method_flag_) {
      for (const argument* m : methods.values()) {
        if (token == m->name()) {
          token = "method=" + token;
          // The stored token is rewritten as well as the local copy, because the method list reads
          // it from the vector: "variational" becomes "method=variational".
          tokens.back() = token;
          break;
        }
      }
    }

    std::string token_name;
    std::string token_value;
    argument::split_arg(token, token_name, token_value);
    if (token_name == "method")
      method_flag_ = true;

    bool taken = false;
    for (auto it = available.begin(); it != available.end(); ++it) {
      argument* a = *it;
      if (a->name() == token) {
        // A bare name is removed here, before the argument parses what follows it; a name=value
        // token is left in place for the argument to read its value.
        tokens.pop_back();
      } else if (a->name() != token_name) {
        continue;
      }
      // The call stands before "&& valid" so that it still runs after an earlier failure; that
      // failure is kept, and later tokens are still parsed.
      valid = a->parse_args(tokens, info, err, help_flag_) && valid;
      // Erasing invalidates the iterator, so the loop has to be left right after this.
      available.erase(it);
      taken = true;
      break;
    }

    // Only a "help" read at the top level arrives here; one inside a group is answered by the
    // group, which sets the flag tested further down.
    if (token == "help") {
      help_flag_ = true;
      tokens.clear();
      print_usage(info, argv[0]);
      return 0;
    }
    if (token == "help-all") {
      for (argument* a : arguments_)
        a->print_help(info, 1, true);
      help_flag_ = true;
      tokens.clear();
      print_usage(info, argv[0]);
      return 0;
    }
    if (token == "info") {
      help_flag_ = true;
      write_vela(info);
      write_vela_flags(info);
      return 0;
    }
    // An argument printed its own help during this pass, so the general usage text follows it and
    // the parse ends successfully.
    if (help_flag_) {
      print_usage(info, argv[0]);
      return 0;
    }

    if (!taken) {
      err(token + " is either mistyped or misplaced.");
      if (token == "opencl")
        err(std::string(
            "Re-compile the model with VELA_OPENCL to use OpenCL VelaCli "
            "arguments."));
      std::vector<std::string> suggestions;
      // The search uses the name without its value, so a misplaced "iter=5" lists every path that
      // ends in "iter".
      for (const argument* a : arguments_)
        a->find_arg(token_name, "", suggestions);
      if (!suggestions.empty()) {
        err(std::string(
            "Perhaps you meant one of the following valid configurations?"));
        for (const std::string& s : suggestions)
          err("  " + s);
      }
      all_taken = false;
      // The unknown token is still in the vector, so going on would read it again without end.
      break;
    }
  }

  if (help_flag_)
    return 0;
  if (!method_flag_)
    err(std::string("A method must be specified!"));
  // All three conditions must hold: each token found a taker, each taker accepted its tokens, and
  // a method was named.
  return (all_taken && valid && method_flag_) ? 0 : usage_error;
}

void argument_parser::print_usage(vela::callbacks::writer& w,
                                  const char* executable) const {
  const std::string exe(executable);
  w("Usage: " + exe + " <arg1> <subarg1_1> ... <subarg1_m>"
    + " ... <arg_n> <subarg_n_1> ... <subarg_n_m>");
  w();
  w(std::string(
      "Begin by selecting amongst the following inference methods and "
      "diagnostics,"));
  for (const argument* m : method().values())
    w(table_line(m->name(), m->description()));
  w();
  w(std::string("Or see help information with"));
  w(table_line("help", "Prints help"));
  w(table_line("help-all", "Prints entire argument tree"));
  w();
  w(std::string("Additional configuration available by specifying"));
  // Starts at 1 to skip the method list, whose values are already printed above.
  for (std::size_t i = 1; i < arguments_.size(); ++i)
    w(table_line(arguments_[i]->name(), arguments_[i]->description()));
  w();
  w("See " + exe + " <arg1> [ help | help-all ] "
    + "for details on individual arguments.");
  w();
}

void argument_parser::print(vela::callbacks::writer& w,
                            const std::string& prefix) const {
  for (const argument* a : arguments_)
    a->print(w, 0, prefix);
}

arg_method& argument_parser::method() const {
  // The constructor put it first, and the list is never reordered.
  return static_cast<arg_method&>(*arguments_.front());
}

argument* argument_parser::arg(const std::string& name) const {
  for (argument* a : arguments_)
    if (a->name() == name)
      return a;
  return nullptr;
}

}  // namespace velacli
