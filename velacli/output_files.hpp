#ifndef VELACLI_OUTPUT_FILES_HPP
#define VELACLI_OUTPUT_FILES_HPP

// The output files of one run, opened together before any of them is
// emptied. A run that cannot open all of its outputs (a missing folder, no
// permission, too few descriptors left), or that fails at its start (no
// initial values can be found), must not have emptied the draws files of
// an earlier run on its way to the failure; and a file that another run is
// writing, or that the console of this run goes to, must not be written
// over. So every output is opened first, creating the missing ones and
// emptying none, and checked; and the streams are held (output_hold) until
// the method writes its first line: only then are the existing ones
// emptied and the header blocks written.
//
// Each output costs one descriptor for the whole run: the one its stream
// writes through, which carries the lock of a regular file.

#include "velacli/output_file_stream.hpp"

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace velacli {

class output_files {
 public:
  /**
   * Opens every name for writing (empty names are skipped), creating a
   * missing file and leaving an existing one as it is, and takes an
   * exclusive advisory lock (flock) on each regular file, held until the
   * file's stream goes (here, or wherever it was taken). Outputs that are
   * not regular files (a pipe, /dev/null) are neither locked nor compared
   * with the console.
   *
   * @throw std::invalid_argument when an output cannot be opened ("Can't
   *   create output file, " with the system's reason), when another run
   *   holds the lock of one, or when one is the file that the standard
   *   output or error goes to. Every file made by this call (the target of
   *   a symbolic link to a missing file included) is then removed again;
   *   the others are as they were.
   */
  explicit output_files(const std::vector<std::string>& names);

  output_files(const output_files&) = delete;
  output_files& operator=(const output_files&) = delete;

  /** Closes the streams not taken, which releases their locks. */
  ~output_files();

  /**
   * The hold of every output: what is written in a header scope is kept
   * back, and the first line written outside one releases them all. On
   * release every output that is a regular file with contents is emptied;
   * a file that is empty already, a new one among them, is left alone:
   * truncating a file makes ext4 write its data out when it is next closed
   * (a guard for files rewritten in place), which would hold up the end of
   * a run whose draws file is large. Streams that go while still held
   * remove the files this run made.
   */
  file::output_hold& hold() { return *hold_; }

  /** The paths of the files this run made for its outputs (the targets of
      links to missing files among them). */
  std::vector<std::string> made() const;

  /**
   * The stream of output `name`, held until release and then written from
   * the file's start, with exceptions on its bad bit and, when `sig_figs`
   * is 0 or more, that many significant digits. Each stream is taken once;
   * it holds the file's lock until it goes, so keep it for the whole run.
   *
   * @throw std::logic_error when `name` is not one of the outputs or its
   *   stream was taken before
   */
  std::unique_ptr<std::ofstream> take(const std::string& name, int sig_figs);

 private:
  struct output {
    std::string name;
    int descriptor = -1;
    // The path of the file this run made for the output: its name, or the
    // target of the symbolic link it is; empty when the file was there.
    std::string made;
    bool regular = false;
    // Once the stream is made, it closes the descriptor.
    bool stream_owns_descriptor = false;
    std::unique_ptr<std::ofstream> stream;
  };

  void open(const std::string& name);
  // False when the file locked is no longer the one the name leads to.
  bool open_and_lock(const std::string& name);

  // Each attempt loses only to another run giving up on the same name at
  // that very moment; a few are more than enough.
  static constexpr int max_open_attempts = 8;
  void close_all();

  std::shared_ptr<file::output_hold> hold_;
  std::vector<output> outputs_;
};

}  // namespace velacli

#endif
