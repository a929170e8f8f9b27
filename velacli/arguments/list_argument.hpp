#ifndef VELACLI_ARGUMENTS_LIST_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_LIST_ARGUMENT_HPP

#include "velacli/arguments/valued_argument.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velacli {

/**
 * A choice among alternative nodes, written name=choice; the tokens of the
 * chosen alternative follow it.
 *
 * A concrete list declares each alternative as a reference to its own class
 * and initialises it with `add`, in the order of the choices; its
 * constructor then sets the selected and the default index.
 */
class list_argument : public valued_argument {
 public:
  list_argument(std::string name, std::string description);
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

  /** The selected alternative. */
  argument& selected() const {
    return *values_[static_cast<std::size_t>(cursor_)];
  }

  /** Whether `alternative` (one of this list's) is the selected one. */
  bool selects(const argument& alternative) const {
    return &selected() == &alternative;
  }

  const std::vector<argument*>& values() const { return values_; }

 protected:
  /** Appends a new alternative built from `args`; the list owns it. */
  template <typename Alternative, typename... Args>
  Alternative& add(Args&&... args) {
    return internal::add_node<Alternative>(values_,
                                           std::forward<Args>(args)...);
  }

  int cursor_ = 0;
  int default_cursor_ = 0;
  /** Owned; freed in order by the destructor. */
  std::vector<argument*> values_;
};

}  // namespace velacli

#endif
