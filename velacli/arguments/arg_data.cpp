/*
 * Builds the data group, whose one subargument is the input file.
 */
#include "velacli/arguments/arg_data.hpp"

#include "velacli/arguments/arg_data_file.hpp"

namespace velacli {

arg_data::arg_data() {
  name_ = "data";
  description_ = "Input data options";
  subarguments_.push_back(new arg_data_file());
}

}  // namespace velacli
