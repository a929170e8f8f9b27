#ifndef VELACLI_OUTPUT_FILE_STREAM_HPP
#define VELACLI_OUTPUT_FILE_STREAM_HPP

#include <fstream>
#include <ios>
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

  output_file_stream(const output_file_stream&) = delete;
  output_file_stream& operator=(const output_file_stream&) = delete;

  /** The text of the first failed write, or, when the stream failed in
      another way, the same text without a reason. */
  std::string failure() const;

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
