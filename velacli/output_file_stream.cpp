#include "velacli/output_file_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace velacli {
namespace file {

namespace {

const char* const write_error = "Error writing output file \"";

// Whole lines go out once this much is buffered without a flush (the
// matrix blocks and the JSON records, which flush only at their end); a
// flushed line goes out whole at its flush whatever its length.
constexpr std::size_t write_threshold = 64 * 1024;

// Opens `name` for writing and empties it unless it is an empty regular
// file already; -1 with errno set when either fails.
int open_emptied(const std::string& name) {
  const int descriptor = ::open(
      name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0)
    return -1;
  struct stat file;
  if (::fstat(descriptor, &file) == 0 && S_ISREG(file.st_mode)
      && file.st_size == 0)
    return descriptor;
  if (::ftruncate(descriptor, 0) != 0 && errno != EINVAL) {
    // EINVAL: a pipe or a device, which has nothing to empty.
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

}  // namespace

output_file_stream::relay::relay(int descriptor, const std::string& name)
    : descriptor_(descriptor), name_(name) {
  struct stat file;
  regular_ = descriptor_ >= 0 && ::fstat(descriptor_, &file) == 0
             && S_ISREG(file.st_mode);
}

output_file_stream::relay::~relay() {
  if (held_) {
    // Nothing of the run's own was written: a file it made goes, unless
    // the name now stands for another file than the one held here.
    struct stat open_file, named;
    if (!made_.empty() && ::fstat(descriptor_, &open_file) == 0
        && ::lstat(made_.c_str(), &named) == 0
        && open_file.st_dev == named.st_dev
        && open_file.st_ino == named.st_ino)
      ::unlink(made_.c_str());
  } else if (failure_.empty() && !buffer_.empty()) {
    write_out(buffer_.size());
  }
  if (hold_)
    hold_->detach(this);
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

void output_file_stream::relay::hold(const std::shared_ptr<output_hold>& hold,
                                     bool empty_on_release,
                                     const std::string& made) {
  hold_ = hold;
  hold_->attach(this);
  held_ = !hold_->released();
  empty_on_release_ = empty_on_release;
  made_ = made;
}

void output_file_stream::relay::release() noexcept {
  if (!held_)
    return;
  held_ = false;
  // A file that is empty already is not truncated: see open_emptied.
  struct stat file;
  if (empty_on_release_ && ::fstat(descriptor_, &file) == 0
      && file.st_size != 0 && ::ftruncate(descriptor_, 0) != 0) {
    keep_failure(errno);
    return;
  }
  if (!buffer_.empty())
    write_out(buffer_.size());
}

void output_file_stream::relay::keep_failure(int error) noexcept {
  // A failure that set no errno has no reason of the system's to give.
  code_ = error != 0 ? std::error_code(error, std::system_category())
                     : std::make_error_code(std::io_errc::stream);
  try {
    // The exception appends ": " and the code's message to its text.
    failure_ = std::ios_base::failure(write_error + name_ + "\"", code_).what();
  } catch (...) {
    failure_ = write_error;
  }
  buffer_.clear();
}

void output_file_stream::relay::throw_failure() const {
  throw std::ios_base::failure(write_error + name_ + "\"", code_);
}

bool output_file_stream::relay::write_out(std::size_t n) noexcept {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(descriptor_, buffer_.data() + done, n - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0) {
      const int error = put < 0 ? errno : EIO;
      // The part of a line that reached the file is cut off again, so
      // that the file ends with its last whole line.
      written_ += static_cast<off_t>(done);
      if (regular_ && written_ > line_end_)
        ::ftruncate(descriptor_, line_end_);
      keep_failure(error);
      return false;
    }
    const char* first = buffer_.data() + done;
    const void* last_end = ::memrchr(first, '\n', static_cast<std::size_t>(put));
    if (last_end != nullptr)
      line_end_ = written_ + static_cast<off_t>(done)
                  + (static_cast<const char*>(last_end) - first) + 1;
    done += static_cast<std::size_t>(put);
  }
  written_ += static_cast<off_t>(n);
  buffer_.erase(buffer_.begin(),
                buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  return true;
}

void output_file_stream::relay::before_write() {
  if (!failure_.empty())
    throw_failure();
  if (held_ && !hold_->in_header())
    hold_->release();
  if (!failure_.empty())
    throw_failure();
}

void output_file_stream::relay::write_whole_lines() {
  if (held_ || buffer_.size() < write_threshold)
    return;
  // Up to the last line end: a line longer than the buffer waits for its
  // end, or a flush, so that a signal between two writes cannot cut it.
  const void* last_end = ::memrchr(buffer_.data(), '\n', buffer_.size());
  if (last_end == nullptr)
    return;
  const std::size_t n = static_cast<std::size_t>(
                            static_cast<const char*>(last_end)
                            - buffer_.data())
                        + 1;
  if (!write_out(n))
    throw_failure();
}

std::streamsize output_file_stream::relay::xsputn(const char* text,
                                                  std::streamsize n) {
  before_write();
  buffer_.insert(buffer_.end(), text, text + n);
  write_whole_lines();
  return n;
}

output_file_stream::relay::int_type output_file_stream::relay::overflow(
    int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  before_write();
  buffer_.push_back(traits_type::to_char_type(c));
  write_whole_lines();
  return c;
}

int output_file_stream::relay::sync() {
  if (!failure_.empty())
    throw_failure();
  // A held stream keeps its lines until the hold is released.
  if (held_ || buffer_.empty())
    return 0;
  if (!write_out(buffer_.size()))
    throw_failure();
  return 0;
}

output_file_stream::relay::pos_type output_file_stream::relay::seekoff(
    off_type offset, std::ios_base::seekdir direction,
    std::ios_base::openmode which) {
  // Only the current position can be told: the stream writes in order.
  if (offset != 0 || direction != std::ios_base::cur
      || (which & std::ios_base::out) == 0)
    return pos_type(off_type(-1));
  return pos_type(written_ + static_cast<off_t>(buffer_.size()));
}

output_file_stream::relay::pos_type output_file_stream::relay::seekpos(
    pos_type, std::ios_base::openmode) {
  return pos_type(off_type(-1));
}

output_file_stream::output_file_stream(const std::string& name)
    : relay_(open_emptied(name), name) {
  std::ostream::rdbuf(&relay_);
  if (!relay_.is_open())
    setstate(std::ios_base::failbit);
}

output_file_stream::output_file_stream(int descriptor, const std::string& name)
    : relay_(descriptor, name) {
  std::ostream::rdbuf(&relay_);
  if (!relay_.is_open())
    setstate(std::ios_base::failbit);
}

void output_file_stream::hold(const std::shared_ptr<output_hold>& hold,
                              bool empty_on_release, const std::string& made) {
  relay_.hold(hold, empty_on_release, made);
}

bool output_file_stream::is_open() const { return relay_.is_open(); }

std::string output_file_stream::failure() const {
  if (!relay_.failure().empty())
    return relay_.failure();
  return write_error + relay_.name() + "\"";
}

void output_hold::release() noexcept {
  if (released_)
    return;
  released_ = true;
  if (on_release_ != nullptr)
    on_release_();
  // A stream's release never detaches it, so the list stays as it is.
  for (output_file_stream::relay* r : relays_)
    r->release();
}

void output_hold::detach(output_file_stream::relay* r) noexcept {
  relays_.erase(std::remove(relays_.begin(), relays_.end(), r),
                relays_.end());
}

std::string flush_failure(std::ostream& stream) {
  try {
    stream.flush();
  } catch (const std::exception&) {
    // The stream's state says it, and the stream keeps the text.
  }
  // fail() covers both the bad and the fail bit, so an earlier failure is reported too.
  if (!stream.fail())
    return "";
  if (const auto* file = dynamic_cast<const output_file_stream*>(&stream))
    return file->failure();
  return "Error writing an output file";
}

}  // namespace file
}  // namespace velacli
