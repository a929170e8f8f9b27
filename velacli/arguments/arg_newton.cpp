/*
 * Names the newton choice and gives it no settings.
 */
#include "velacli/arguments/arg_newton.hpp"

namespace velacli {

arg_newton::arg_newton() {
  name_ = "newton";
  description_ = "Newton's method";
}

}  // namespace velacli
