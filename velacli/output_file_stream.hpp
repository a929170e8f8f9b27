#ifndef VELACLI_OUTPUT_FILE_STREAM_HPP
#define VELACLI_OUTPUT_FILE_STREAM_HPP

#include <sys/types.h>

#include <fstream>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

namespace velacli {
namespace file {

class output_hold;

/**
 * An output file stream that never leaves a torn line behind it, and whose
 * failed writes say which file and why.
 *
 * The stream writes straight to its descriptor through a buffer of its own,
 * and every system call it makes ends at a line end, unless the stream is
 * flushed in the middle of a line. A write, or a flush, that
 * does not get all its bytes into the file cuts a regular file back to its
 * length after the last whole line it holds, so that the file ends with a
 * line end, and throws `std::ios_base::failure` with the text
 * `Error writing output file "<name>": <the system's reason>` (for example
 * "No space left on device" or "File too large"). The stream keeps that
 * text, and every later operation fails with it without writing anything.
 * With the bad bit among its exceptions, as every output file of a run
 * has, the exception leaves the stream operation unchanged; a bare stream
 * would only say "basic_ios::clear: iostream error".
 *
 * A stream may be held (see `output_hold`): it then keeps everything in
 * memory, writes nothing and leaves its file as it found it until the hold
 * releases it.
 */
class output_file_stream : public std::ofstream {
 public:
  /**
   * Opens `name` for writing, creating a missing file and emptying an
   * existing one (a regular file that is empty already is left alone:
   * truncating a file makes ext4 write out its data when it is next
   * closed, a guard for files rewritten in place). Check `is_open`; on
   * failure `errno` says why.
   */
  explicit output_file_stream(const std::string& name);

  /**
   * Writes to `descriptor`, open for writing at offset 0; the stream takes
   * the descriptor and closes it when it goes, so that a lock held on it
   * lasts as long as the stream. `name` is the file's name for the
   * messages. Check `is_open`.
   */
  output_file_stream(int descriptor, const std::string& name);

  output_file_stream(const output_file_stream&) = delete;
  output_file_stream& operator=(const output_file_stream&) = delete;

  /**
   * Holds the stream under `hold` from now on; call once, before anything is
   * written. On release, an existing file is emptied first when
   * `empty_on_release` holds. `made` is the path of the file when this run
   * created it (the target, when the output's name is a symbolic link):
   * a stream that goes while still held removes it, while its descriptor
   * still holds the file's lock, so that no other run can have taken it.
   */
  void hold(const std::shared_ptr<output_hold>& hold, bool empty_on_release,
            const std::string& made);

  /** The text of the first failed write, or, when the stream failed in
      another way, the same text without a reason. */
  std::string failure() const;

  /** Whether the stream has a file to write to. It hides
      std::ofstream::is_open, which sees only a file opened by name. */
  bool is_open() const;

 private:
  friend class output_hold;

  class relay : public std::streambuf {
   public:
    relay(int descriptor, const std::string& name);
    ~relay() override;
    relay(const relay&) = delete;
    relay& operator=(const relay&) = delete;

    bool is_open() const { return descriptor_ >= 0; }
    const std::string& failure() const { return failure_; }
    const std::string& name() const { return name_; }

    void hold(const std::shared_ptr<output_hold>& hold, bool empty_on_release,
              const std::string& made);
    // Empties the file if asked and writes what was held; a failure is
    // kept for the stream's next operation, never thrown from here.
    void release() noexcept;

   protected:
    std::streamsize xsputn(const char* text, std::streamsize n) override;
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position,
                     std::ios_base::openmode which) override;

   private:
    // Throws the kept failure, if any; releases the hold when a write of
    // the run's own arrives while the stream is held.
    void before_write();
    // Writes the first `n` bytes of the buffer; false, with the failure
    // kept and the file cut back to its last whole line, when not every
    // byte reached the file.
    bool write_out(std::size_t n) noexcept;
    // Writes out what ends at the last line end once the buffer is full.
    void write_whole_lines();
    void keep_failure(int error) noexcept;
    [[noreturn]] void throw_failure() const;

    int descriptor_;
    bool regular_ = false;
    std::string name_;
    std::vector<char> buffer_;
    // Bytes that reached the file, and the file's length after the last
    // line end among them.
    off_t written_ = 0;
    off_t line_end_ = 0;
    std::error_code code_;
    std::string failure_;
    std::shared_ptr<output_hold> hold_;
    bool held_ = false;
    bool empty_on_release_ = false;
    std::string made_;
  };

  relay relay_;
};

/**
 * Holds back the outputs of a run until the run writes a line of its own.
 * The header blocks that the driver writes first are kept in memory; the
 * first line written outside a header scope (the method's first line)
 * releases every held stream at once: each existing output is emptied and
 * its header block written, and from then on the streams write as usual.
 * A run that fails before that moment, at its start, has written nothing:
 * every earlier output is as it was, and the streams remove the files the
 * run made as they go.
 */
class output_hold {
 public:
  /** While alive, lines written to held streams are header lines. */
  class header_scope {
   public:
    explicit header_scope(output_hold& hold) : hold_(hold) {
      ++hold_.header_depth_;
    }
    ~header_scope() { --hold_.header_depth_; }
    header_scope(const header_scope&) = delete;
    header_scope& operator=(const header_scope&) = delete;

   private:
    output_hold& hold_;
  };

  bool released() const { return released_; }
  bool in_header() const { return header_depth_ > 0; }

  /** Releases every held stream; the second and later calls do nothing. A
      stream that cannot be emptied or written keeps the failure. */
  void release() noexcept;

  /** `callback` runs once, as the release begins. */
  void on_release(void (*callback)() noexcept) { on_release_ = callback; }

 private:
  friend class output_file_stream::relay;
  void attach(output_file_stream::relay* r) { relays_.push_back(r); }
  void detach(output_file_stream::relay* r) noexcept;

  std::vector<output_file_stream::relay*> relays_;
  int header_depth_ = 0;
  bool released_ = false;
  void (*on_release_)() noexcept = nullptr;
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
