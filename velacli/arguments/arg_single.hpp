#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_HPP

// The generic leaves: each fixes a validity rule and builds its help texts
// from its name and default, so that a group declares an option in one
// line of name, description and default.

#include "velacli/arguments/conversions.hpp"
#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/** A boolean option; every value converts to a valid one. */
class arg_single_bool : public bool_argument {
 public:
  arg_single_bool(const char* name, const char* description, bool def)
      : bool_argument(name, description, "[0, 1, false, true]",
                      def ? "true" : "false", def) {}
};

/** A positive integer option. */
class arg_single_int_pos : public int_argument {
 public:
  arg_single_int_pos(const char* name, const char* description, int def)
      : int_argument(name, description, std::string("0 < ") + name,
                     std::to_string(def), def) {}

  bool is_valid(int value) const override { return value > 0; }
};

/** A non-negative integer option. */
class arg_single_int_nonneg : public int_argument {
 public:
  arg_single_int_nonneg(const char* name, const char* description, int def)
      : int_argument(name, description, std::string("0 <= ") + name,
                     std::to_string(def), def) {}

  bool is_valid(int value) const override { return value >= 0; }
};

/**
 * An unsigned option. The conversion refuses negative text, so every
 * converted value is valid.
 */
class arg_single_u_int : public u_int_argument {
 public:
  arg_single_u_int(const char* name, const char* description,
                   unsigned int def)
      : u_int_argument(name, description, std::string("0 <= ") + name,
                       std::to_string(def), def) {}
};

/** A positive real option; NaN fails the comparison and is rejected. */
class arg_single_real_pos : public real_argument {
 public:
  arg_single_real_pos(const char* name, const char* description, double def)
      : real_argument(name, description, std::string("0 < ") + name,
                      internal::to_string(def), def) {}

  bool is_valid(double value) const override { return value > 0; }
};

/**
 * A real option in [lower, upper]; NaN fails both comparisons. The bounds
 * show with six decimals, so an upper bound just below 1 reads 1.000000.
 */
class arg_single_real_bounded : public real_argument {
 public:
  arg_single_real_bounded(const char* name, const char* description,
                          double def, double lower, double upper)
      : real_argument(name, description,
                      std::to_string(lower) + " <= " + name
                          + " <= " + std::to_string(upper),
                      internal::to_string(def), def),
        lower_(lower),
        upper_(upper) {}

  bool is_valid(double value) const override {
    return lower_ <= value && value <= upper_;
  }

 private:
  double lower_;
  double upper_;
};

/** A text option; every text, the empty one included, is accepted. */
class arg_single_string : public string_argument {
 public:
  arg_single_string(const char* name, const char* description,
                    const std::string& def, const std::string& default_text)
      : string_argument(name, description, "All", default_text, def) {}
};

}  // namespace velacli

#endif
