#ifndef VELACLI_ARGUMENTS_LIST_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_LIST_ARGUMENT_HPP

#include "velacli/arguments/valued_argument.hpp"

#include <string>
#include <vector>

namespace velacli {

/**
 * A choice among alternative nodes, written name=choice; the tokens of the
 * chosen alternative follow it.
 */
class list_argument : public valued_argument {
 public:
  list_argument();
  ~list_argument() override;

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
  /** The selected alternative when it is called `name`; others are hidden. */
  argument* arg(const std::string& name) override;

  std::string print_value() const override;
  std::string print_valid() const override;
  bool is_default() const override;

  /** The name of the selected alternative. */
  std::string value() const;

  const std::vector<argument*>& values() const { return values_; }

 protected:
  int cursor_ = 0;
  int default_cursor_ = 0;
  /** Owned; freed in order by the destructor. */
  std::vector<argument*> values_;
};

}  // namespace velacli

#endif
