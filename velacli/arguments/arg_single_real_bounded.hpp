#ifndef VELACLI_ARGUMENTS_ARG_SINGLE_REAL_BOUNDED_HPP
#define VELACLI_ARGUMENTS_ARG_SINGLE_REAL_BOUNDED_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <string>

namespace velacli {

/**
 * A real option in [lower, upper]; NaN fails both comparisons. The bounds
 * show with six decimals, so an upper bound just below 1 reads 1.000000.
 */
class arg_single_real_bounded : public singleton_argument<double> {
 public:
  arg_single_real_bounded(const char* name, const char* description,
                          double def, double lower, double upper)
      : lower_(lower), upper_(upper) {
    name_ = name;
    description_ = description;
    validity_ = std::to_string(lower) + " <= " + name + " <= "
                + std::to_string(upper);
    default_text_ = internal::to_string(def);
    value_ = def;
    default_value_ = def;
  }

  bool is_valid(double value) const override {
    return lower_ <= value && value <= upper_;
  }

 private:
  double lower_;
  double upper_;
};

}  // namespace velacli

#endif
