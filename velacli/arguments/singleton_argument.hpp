#ifndef VELACLI_ARGUMENTS_SINGLETON_ARGUMENT_HPP
#define VELACLI_ARGUMENTS_SINGLETON_ARGUMENT_HPP

#include "velacli/arguments/conversions.hpp"
#include "velacli/arguments/valued_argument.hpp"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace velacli {

namespace internal {

/** The value-type text of a leaf, shown as name=<text> in help. */
template <typename T>
struct value_type_text;
template <>
struct value_type_text<int> {
  static const char* get() { return "int"; }
};
template <>
struct value_type_text<unsigned int> {
  static const char* get() { return "unsigned int"; }
};
// The seed's help header reads seed=<x>: scripts that scrape help text
// already expect this spelling.
template <>
struct value_type_text<long long> {
  static const char* get() { return "x"; }
};
template <>
struct value_type_text<double> {
  static const char* get() { return "double"; }
};
template <>
struct value_type_text<bool> {
  static const char* get() { return "boolean"; }
};
template <>
struct value_type_text<std::string> {
  static const char* get() { return "string"; }
};

}  // namespace internal

/** A typed leaf, written name=value. */
template <typename T>
class singleton_argument : public valued_argument {
 public:
  using value_t = T;

  /**
   * @param validity the valid-values text of help and error lines
   * @param default_text shown after "Defaults to " in help
   * @param def the default, also the initial value
   */
  singleton_argument(std::string name, std::string description,
                     std::string validity, std::string default_text, T def)
      : valued_argument(std::move(name), std::move(description),
                        internal::value_type_text<T>::get(),
                        std::move(default_text)),
        validity_(std::move(validity)),
        value_(def),
        default_value_(std::move(def)) {}

  using valued_argument::print;
  /** The stored value in its own type, not the echo text. */
  void print(vela::callbacks::structured_writer& j) const override {
    j.write(name_, value_);
  }

  bool parse_args(std::vector<std::string>& args,
                  vela::callbacks::writer& info, vela::callbacks::writer& err,
                  bool& help_flag) override {
    if (args.empty())
      return true;
    if (args.back() == "help" || args.back() == "help-all") {
      print_help(info, 0, false);
      help_flag = true;
      args.clear();
      return true;
    }
    std::string token_name;
    std::string token_value;
    split_arg(args.back(), token_name, token_value);
    if (token_name != name_)
      return true;
    args.pop_back();
    try {
      T candidate;
      internal::from_string(token_value, candidate);
      if (is_valid(candidate)) {
        value_ = candidate;
        return true;
      }
    } catch (const std::exception&) {
      // reported below like any other rejected value
    }
    return reject_value(token_value, args, err);
  }

  void find_arg(const std::string& name, const std::string& prefix,
                std::vector<std::string>& valid_paths) const override {
    if (name == name_)
      valid_paths.push_back(prefix + name_ + "=<" + value_type_ + ">");
  }

  std::string print_value() const override {
    return internal::to_string(value_);
  }
  std::string print_valid() const override { return " " + validity_; }
  bool is_default() const override { return value_ == default_value_; }

  /** Whether a converted token is an acceptable value. */
  virtual bool is_valid(T /* value */) const { return true; }

  T value() const { return value_; }
  T default_value() const { return default_value_; }

 protected:
  std::string validity_;
  T value_;
  T default_value_;
};

using bool_argument = singleton_argument<bool>;
using int_argument = singleton_argument<int>;
using u_int_argument = singleton_argument<unsigned int>;
using long_long_argument = singleton_argument<long long>;
using real_argument = singleton_argument<double>;
using string_argument = singleton_argument<std::string>;

}  // namespace velacli

#endif
