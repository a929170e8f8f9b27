/*
 * Builds the output group: the file names, the refresh and precision settings, and the switch for
 * saving the configuration.
 */
#include "velacli/arguments/arg_output.hpp"

#include "velacli/arguments/arg_diagnostic_file.hpp"
#include "velacli/arguments/arg_output_file.hpp"
#include "velacli/arguments/arg_output_sig_figs.hpp"
#include "velacli/arguments/arg_profile_file.hpp"
#include "velacli/arguments/arg_refresh.hpp"
#include "velacli/arguments/arg_single_bool.hpp"

namespace velacli {

arg_output::arg_output() {
  name_ = "output";
  description_ = "File output options";
  // The entries are made with new and handed to subarguments_; this constructor keeps no other
  // pointer to them.
  subarguments_.push_back(new arg_output_file());
  subarguments_.push_back(new arg_diagnostic_file());
  subarguments_.push_back(new arg_refresh());
  subarguments_.push_back(new arg_output_sig_figs());
  subarguments_.push_back(new arg_profile_file());
  // Off by default, so the configuration file has to be asked for.
  subarguments_.push_back(new arg_single_bool(
      "save_velacli_config",
      "Save the VelaCli configuration (parsed arguments + default values) as "
      "JSON alongside the output files",
      false));
}

}  // namespace velacli
