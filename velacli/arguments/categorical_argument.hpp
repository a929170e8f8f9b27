#ifndef VELACLI_ARGUMENTS_CATEGORICAL_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_CATEGORICAL_ARGUMENT_HPP

#include "velacli/arguments/argument.hpp"

#include <string>
#include <utility>
#include <vector>

namespace velacli {

/**
 * A named group of sub-arguments, given on the command line by its bare
 * name followed by the tokens of its members.
 *
 * A concrete group declares each member as a reference to its own class and
 * initialises it with `add`, in the order of the group's members: the
 * member is the typed handle through which the settings are read, so that a
 * misspelt member, or a leaf read as another type, does not compile.
 */
class categorical_argument : public argument {
 public:
  categorical_argument(std::string name, std::string description)
      : argument(std::move(name), std::move(description)) {}
  ~categorical_argument() override;

  void print(vela::callbacks::writer& w, int depth,
             const std::string& prefix) const override;
  void print(vela::callbacks::structured_writer& j) const override;
  void print_help(vela::callbacks::writer& w, int depth,
                  bool recurse) override;
  bool parse_args(std::vector<std::string>& args,
                  vela::callbacks::writer& info, vela::callbacks::writer& err,
                  bool& help_flag) override;
  void find_arg(const std::string& name, const std::string& prefix,
                std::vector<std::string>& valid_paths) const override;
  argument* arg(const std::string& name) override;

  const std::vector<argument*>& subarguments() const { return subarguments_; }

 protected:
  /** Appends a new member built from `args`; the group owns it. */
  template <typename Member, typename... Args>
  Member& add(Args&&... args) {
    return internal::add_node<Member>(subarguments_,
                                      std::forward<Args>(args)...);
  }

  /** Owned; freed in order by the destructor. */
  std::vector<argument*> subarguments_;
};

}  // namespace velacli

#endif
