#ifndef VELACLI_FILE_HPP
#define VELACLI_FILE_HPP

#include <cstddef>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velacli {
namespace file {

/**
 * Whether `dot` starts a file suffix: it is "." and neither neighbour is
 * the zero character, "." or "/".
 */
bool valid_dot_suffix(char before, char dot, char after);

/**
 * Position of the dot that starts the suffix: the last dot after the last
 * "/" that is neither the first nor the last character and has an ordinary
 * character on each side; `std::string::npos` when there is none.
 */
std::size_t find_dot_suffix(const std::string& name);

/** The suffix, dot included, or an empty string. */
std::string get_suffix(const std::string& name);

/** The name without its suffix, and the suffix. */
std::pair<std::string, std::string> get_basename_suffix(
    const std::string& name);

/**
 * The names of `count` per-chain files: base, tag, then "_" and the chain
 * number when count is not 1, then the suffix. The given name's own suffix
 * is kept only for ".csv" outputs; every other type replaces it.
 */
std::vector<std::string> make_filenames(const std::string& name,
                                        const std::string& tag,
                                        const std::string& type,
                                        unsigned int count,
                                        unsigned int first_number);

/**
 * Whether two paths are taken to name the same file: read from their ends,
 * one runs out while every character matched, a "." just before a matched
 * "/" being skipped.
 */
bool check_approx_same_file(const std::string& a, const std::string& b);

/**
 * @throw std::invalid_argument "Ill-formed output filename " for a name
 *   ending in "/", ".." or "/."
 */
void validate_output_filename(const std::string& name);

/**
 * Refuses a file name that holds a control character (a byte below 0x20,
 * or 0x7f): echoed into the "# " header lines of the outputs, a newline or
 * a carriage return in a name would start lines of its own, which a CSV
 * reader takes for column names and values.
 *
 * @param argument the argument that gave the name, as the message names it
 * @throw std::invalid_argument "Ill-formed file name in argument '", the
 *   argument, "', " and the quoted name with its control characters shown
 *   as escapes
 */
void check_name_characters(const std::string& argument,
                           const std::string& name);

/**
 * The error of an output file that cannot be created: "Can't create output
 * file, ", the quoted name, then ": " and the system's reason for the errno
 * value `error` (nothing for 0), and a newline.
 */
std::invalid_argument cannot_create_error(const std::string& name, int error);

/**
 * Opens a file for reading.
 *
 * @throw std::invalid_argument "Can't open specified file, " when a
 *   non-empty name cannot be opened; an empty name gives a failed stream
 */
std::ifstream safe_open(const std::string& name);

/**
 * Creates (or truncates) a file for writing, with exceptions on its bad bit
 * and, when `sig_figs` is 0 or more, that many significant digits. A file
 * that is empty already is written without being truncated. The stream is
 * an `output_file_stream`, so a failed write names the file and the reason.
 *
 * @throw std::invalid_argument "Can't create output file, " with the
 *   system's reason when the file cannot be created, so that no output is
 *   lost without a word
 */
std::unique_ptr<std::ofstream> safe_create(const std::string& name,
                                           int sig_figs);

}  // namespace file

/**
 * Appends one writer per chain file to `writers`: names from
 * `file::make_filenames`, streams from `file::safe_create`, each writer
 * built from its stream and `args` (the comment prefix "# " for CSV).
 * Room is reserved first, so no writer moves afterwards.
 */
template <typename Writer, typename... Args>
void init_filestream_writers(std::vector<Writer>& writers, unsigned int count,
                             unsigned int first_number,
                             const std::string& name, std::string tag,
                             std::string type, int sig_figs, Args&&... args) {
  writers.reserve(writers.size() + count);
  for (const std::string& file_name :
       file::make_filenames(name, tag, type, count, first_number))
    writers.emplace_back(file::safe_create(file_name, sig_figs), args...);
}

/** Appends `count` writers without a stream, which discard everything. */
template <typename Writer>
void init_null_writers(std::vector<Writer>& writers, std::size_t count) {
  writers.reserve(writers.size() + count);
  for (std::size_t i = 0; i < count; ++i)
    writers.emplace_back(nullptr);
}

}  // namespace velacli

#endif
