#ifndef VELACLI_WRITE_HEADERS_HPP
#define VELACLI_WRITE_HEADERS_HPP

// What produced a run's results: the header block of every draws file
// (which opens with the version lines), the compile information, and the
// profile table written after the method.

#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/lib/vela_math/rev/profiling.hpp"
#include "velacli/write_version.hpp"

#include <ctime>
#include <ostream>
#include <string>

namespace vela {
namespace model {
class model_base;
}  // namespace model
}  // namespace vela

namespace velacli {

class argument_parser;

/** The line "model = " and the model's name. */
void write_model(vela::callbacks::writer& writer, const std::string& name);

/**
 * A time as "YYYY-MM-DD hh:mm:ss UTC", every field but the year with two
 * digits.
 *
 * @param seconds whole seconds since the epoch
 */
std::string format_datetime(std::time_t seconds);

/** The current time in UTC, truncated to whole seconds. */
std::string current_datetime();

/** The line "start_datetime = " and the current time. */
void write_datetime(vela::callbacks::writer& writer);

/** The model's compile-information lines, unchanged. */
void write_compile_info(vela::callbacks::writer& writer,
                        vela::model::model_base& model);

/**
 * The compile information as string members: for each line holding " = ",
 * the text before it as key and the text after it as value; other lines
 * are skipped.
 */
void write_compile_info(vela::callbacks::structured_writer& writer,
                        vela::model::model_base& model);

/**
 * The header block of a draws file: versions, model, start time, the
 * argument tree with its values, then the compile information.
 */
void write_config(vela::callbacks::writer& writer, argument_parser& parser,
                  vela::model::model_base& model);

/**
 * The profile table: a header line, then one line per profiled block and
 * thread, in the map's order; each line is flushed.
 */
void write_profiling(std::ostream& output,
                     const vela::math::profile_map& profiles);

}  // namespace velacli

#endif
