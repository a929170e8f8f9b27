#ifndef VELACLI_ARGUMENTS_UNVALUED_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_UNVALUED_ARGUMENT_HPP

#include "velacli/arguments/argument.hpp"

#include <string>
#include <utility>
#include <vector>

namespace velacli {

/** A bare alternative of a list: it has a name and help, and no value. */
class unvalued_argument : public argument {
 public:
  unvalued_argument(std::string name, std::string description)
      : argument(std::move(name), std::move(description)) {}

  /** Writes nothing: the list line above already names the choice. */
  void print(vela::callbacks::writer& w, int depth,
             const std::string& prefix) const override;
  void print(vela::callbacks::structured_writer& j) const override;
  void print_help(vela::callbacks::writer& w, int depth,
                  bool recurse) override;
  bool parse_args(std::vector<std::string>& args,
                  vela::callbacks::writer& info, vela::callbacks::writer& err,
                  bool& help_flag) override;
};

}  // namespace velacli

#endif
