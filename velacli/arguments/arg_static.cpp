#include "velacli/arguments/arg_static.hpp"

#include "velacli/arguments/arg_single_real_pos.hpp"

namespace velacli {

arg_static::arg_static() {
  name_ = "static";
  description_ = "Static integration time";
  // 2 pi rounded to fifteen digits, as users have always seen it.
  subarguments_.push_back(new arg_single_real_pos(
      "int_time",
      "Total integration time for Hamiltonian evolution, default is 2 * pi",
      6.28318530717959));
}

}  // namespace velacli
