/*
 * Formats the descriptive text that goes with a run's results and sends it to a writer, a
 * structured writer or a plain stream. write_config() builds the header block by calling the
 * smaller functions in a fixed order, so that order is the layout of the block. The profile table
 * stands apart and goes straight to a stream.
 */
#include "velacli/write_headers.hpp"

#include "vela/model/model_base.hpp"
#include "velacli/arguments/argument_parser.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velacli {

void write_model(vela::callbacks::writer& writer, const std::string& name) {
  writer("model = " + name);
}

std::string format_datetime(std::time_t seconds) {
  std::tm calendar{};
  // gmtime_r gives UTC whatever the local time zone, and fills the caller's struct instead of a
  // shared static one.
  gmtime_r(&seconds, &calendar);
  // "2026-03-07 09:05:02 UTC" is 23 characters; a year beyond four digits
  // needs a few more.
  char text[64];
  // strftime returns the length without the terminating null, or 0 when the text does not fit,
  // which would give an empty string.
  std::size_t length
      = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &calendar);
  return std::string(text, length);
}

std::string current_datetime() {
  return format_datetime(
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

void write_datetime(vela::callbacks::writer& writer) {
  // The time is read at this call, not stored earlier, so the line shows when the header was
  // written.
  writer("start_datetime = " + current_datetime());
}

void write_compile_info(vela::callbacks::writer& writer,
                        vela::model::model_base& model) {
  for (const std::string& line : model.model_compile_info())
    writer(line);
}

void write_compile_info(vela::callbacks::structured_writer& writer,
                        vela::model::model_base& model) {
  static const std::string separator = " = ";
  for (const std::string& line : model.model_compile_info()) {
    // The first separator splits the line, so "a = b = c" gives key "a" and value "b = c", while
    // "a=b" has none and is skipped. A line ending in the separator gives an empty value.
    std::size_t at = line.find(separator);
    if (at == std::string::npos)
      continue;
    writer.write(line.substr(0, at), line.substr(at + separator.size()));
  }
}

void write_config(vela::callbacks::writer& writer, argument_parser& parser,
                  vela::model::model_base& model) {
  write_vela(writer);
  write_model(writer, model.model_name());
  write_datetime(writer);
  parser.print(writer);
  write_compile_info(writer, model);
}

void write_profiling(std::ostream& output,
                     const vela::math::profile_map& profiles) {
  output << "name,thread_id,total_time,forward_time,reverse_time,chain_stack,"
            "no_chain_stack,autodiff_calls,no_autodiff_calls"
         << std::endl;
  for (const auto& entry : profiles) {
    // The map's key is a pair of block name and thread id, which fill the first two columns. The
    // total is not read from the profile but summed here: 0.2 forward and 0.3 reverse print as
    // 0.5.
    const vela::math::profile_info& info = entry.second;
    // A thread id prints as its number, or as "thread::id of a
    // non-executing thread" for the id that names no thread.
    output << entry.first.first << "," << entry.first.second << ","
           << info.get_fwd_time() + info.get_rev_time() << ","
           << info.get_fwd_time() << "," << info.get_rev_time() << ","
           << static_cast<std::uint64_t>(info.get_chain_stack_used()) << ","
           << static_cast<std::uint64_t>(info.get_nochain_stack_used()) << ","
           << static_cast<std::uint64_t>(info.get_num_rev_passes()) << ","
           << static_cast<std::uint64_t>(info.get_num_no_AD_fwd_passes())
           << std::endl;
  }
}

}  // namespace velacli
