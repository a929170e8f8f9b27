#ifndef VELACLI_OUTPUT_FILE_STREAM_HPP
#define VELACLI_OUTPUT_FILE_STREAM_HPP

#include <ext/stdio_filebuf.h>

#include <fstream>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace velacli {
namespace file {

/**
 * An output file stream whose failed writes say which file and why: a
 * write, or a flush, that does not get all its bytes into the file throws
 * `std::ios_base::failure` with the text
 * `Error writing output file "<name>": <the system's reason>` (for example
 * "No space left on device"), and the stream keeps that text. With the bad
 * bit among its exceptions, as every output file of a run has, the
 * exception leaves the stream operation unchanged; a bare stream would
 * only say "basic_ios::clear: iostream error".
 *
 * The stream writes through a relay to its own file buffer, which does the
 * buffering as in any file stream; the relay adds a virtual call per write
 * and reads `errno` right after a failed one, before anything can change
 * it.
 */
class output_file_stream : public std::ofstream {
 public:
  /** Opens `name` as std::ofstream does; check `is_open`. */
  explicit output_file_stream(const std::string& name,
                              std::ios_base::openmode mode
                              = std::ios_base::out);

  /**
   * Writes to `descriptor`, open for writing, from its current offset; the
   * stream takes the descriptor and closes it when it goes, so that a lock
   * held on it lasts as long as the stream. `name` is the file's name for
   * the messages. Check `is_open`.
   */
  output_file_stream(int descriptor, const std::string& name);

  output_file_stream(const output_file_stream&) = delete;
  output_file_stream& operator=(const output_file_stream&) = delete;

  /** The text of the first failed write, or, when the stream failed in
      another way, the same text without a reason. */
  std::string failure() const;

  /** Whether the stream has a file to write to. It hides
      std::ofstream::is_open, which sees only a file opened by name. */
  bool is_open() const;

 private:
  class relay : public std::streambuf {
   public:
    relay(std::filebuf& file, const std::string& name);
    const std::string& failure() const { return failure_; }
    const std::string& name() const { return name_; }

   protected:
    std::streamsize xsputn(const char* text, std::streamsize n) override;
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position,
                     std::ios_base::openmode which) override;

   private:
    [[noreturn]] void fail();

    std::filebuf& file_;
    std::string name_;
    std::string failure_;
  };

  // The file buffer over a descriptor, for the descriptor form; it is made
  // before the relay, which writes through it.
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> descriptor_file_;
  relay relay_;
};

/**
 * Flushes `stream` and returns an empty string when every byte written to
 * it reached its file, else what went wrong: the failure of an
 * `output_file_stream`, or a text without the file's name for any other
 * stream.
 */
std::string flush_failure(std::ostream& stream);

}  // namespace file
}  // namespace velacli

#endif
