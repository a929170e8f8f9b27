/*
 * Gives a method that overrides nothing its defaults: both checks accept everything, and the
 * layout names files only for draws and requested diagnostics.
 */
#include "velacli/methods/method.hpp"

#include "velacli/file.hpp"

namespace velacli {
namespace methods {

void method::check_outputs() {}

void method::read_inputs(const input_context&) {}

output_layout method::layout(const output_request& request) {
  output_layout out;
  // Kinds left without names are counted too, so a run can take diagnostic_writers[0] when no
  // diagnostic file was named.
  out.num_sample = out.num_diagnostic_csv = out.num_diagnostic_json
      = out.num_metric = request.chains;
  out.sample = file::make_filenames(request.output_file, "", ".csv",
                                    request.chains, request.id);
  if (!request.diagnostic_file.empty())
    out.diagnostic_csv = file::make_filenames(
        request.diagnostic_file, "", ".csv", request.chains, request.id);
  return out;
}

}  // namespace methods
}  // namespace velacli
