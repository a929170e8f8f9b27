#ifndef VELACLI_ARGUMENTS_VALUED_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_VALUED_ARGUMENT_HPP

#include "velacli/arguments/argument.hpp"

#include <string>
#include <utility>
#include <vector>

namespace velacli {

/** A node that carries a value: a list or a typed leaf. */
class valued_argument : public argument {
 public:
  /** One line: name, " = ", the value, and " (Default)" when at default. */
  void print(vela::callbacks::writer& w, int depth,
             const std::string& prefix) const override;
  void print(vela::callbacks::structured_writer& j) const override;
  void print_help(vela::callbacks::writer& w, int depth,
                  bool recurse) override;

  /** The current value as the echo shows it. */
  virtual std::string print_value() const = 0;
  /** The valid-values text, beginning with one blank. */
  virtual std::string print_valid() const = 0;
  virtual bool is_default() const = 0;

  const std::string& default_text() const { return default_text_; }
  const std::string& value_type() const { return value_type_; }

 protected:
  valued_argument(std::string name, std::string description,
                  std::string value_type, std::string default_text = "")
      : argument(std::move(name), std::move(description)),
        default_text_(std::move(default_text)),
        value_type_(std::move(value_type)) {}

  /** Shown after "Defaults to " in help; display only, never parsed. */
  std::string default_text_;
  /** Shown between "=<" and ">" in help and in lookup paths. */
  std::string value_type_;

  /** The two lines that report a rejected value, then a failed parse. */
  bool reject_value(const std::string& value, std::vector<std::string>& args,
                    vela::callbacks::writer& err) const;
};

}  // namespace velacli

#endif
