/*
 * Puts a relay between the stream and the file buffer that does the writing, so that a failure
 * becomes an exception with its reason where it occurs. The relay's write, single-character and
 * flush paths each clear errno, call the file buffer and hand a bad result to fail(), which keeps
 * the text and throws. failure() and flush_failure() read that text back later, whether or not the
 * stream let the exception through.
 */
#include "velacli/output_file_stream.hpp"

#include <cerrno>
#include <exception>
#include <system_error>

namespace velacli {
namespace file {

namespace {

const char* const write_error = "Error writing output file \"";

}  // namespace

output_file_stream::relay::relay(std::filebuf& file, const std::string& name)
    : file_(file), name_(name) {}

void output_file_stream::relay::fail() {
  const int error = errno;
  // A failure that set no errno has no reason of the system's to give.
  const std::error_code code
      = error != 0 ? std::error_code(error, std::system_category())
                   : std::make_error_code(std::io_errc::stream);
  // The exception appends ": " and the code's message to its text.
  std::ios_base::failure failure(write_error + name_ + "\"", code);
  // Only the first text is kept, as a later flush may fail again over the same unwritten bytes.
  if (failure_.empty())
    failure_ = failure.what();
  throw failure;
}

std::streamsize output_file_stream::relay::xsputn(const char* text,
                                                  std::streamsize n) {
  errno = 0;
  const std::streamsize put = file_.sputn(text, n);
  if (put != n)
    fail();
  return put;
}

output_file_stream::relay::int_type output_file_stream::relay::overflow(
    int_type c) {
  // The relay has no put area, so each single character arrives here. An eof argument carries no
  // character and counts as success.
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  errno = 0;
  if (traits_type::eq_int_type(file_.sputc(traits_type::to_char_type(c)),
                               traits_type::eof()))
    fail();
  return c;
}

int output_file_stream::relay::sync() {
  errno = 0;
  if (file_.pubsync() != 0)
    fail();
  return 0;
}

output_file_stream::relay::pos_type output_file_stream::relay::seekoff(
    off_type offset, std::ios_base::seekdir direction,
    std::ios_base::openmode which) {
  // The base class would answer -1 to any seek or tell. A failed seek records no text, so
  // failure() then gives the one without a reason.
  return file_.pubseekoff(offset, direction, which);
}

output_file_stream::relay::pos_type output_file_stream::relay::seekpos(
    pos_type position, std::ios_base::openmode which) {
  return file_.pubseekpos(position, which);
}

output_file_stream::output_file_stream(const std::string& name,
                                       std::ios_base::openmode mode)
    : std::ofstream(name, mode), relay_(*std::ofstream::rdbuf(), name) {
  // Setting the buffer also clears the stream's state, so a failed open must skip it to keep its
  // failbit.
  if (is_open())
    std::ostream::rdbuf(&relay_);
}

output_file_stream::output_file_stream(int descriptor, const std::string& name)
    : descriptor_file_(std::make_unique<__gnu_cxx::stdio_filebuf<char>>(
          descriptor, std::ios_base::out)),
      relay_(*descriptor_file_, name) {
  // The default-constructed base has opened nothing and reports no error, so the failbit is set by
  // hand.
  if (is_open())
    std::ostream::rdbuf(&relay_);
  else
    setstate(std::ios_base::failbit);
}

bool output_file_stream::is_open() const {
  return descriptor_file_ ? descriptor_file_->is_open()
                          : std::ofstream::is_open();
}

std::string output_file_stream::failure() const {
  if (!relay_.failure().empty())
    return relay_.failure();
  return write_error + relay_.name() + "\"";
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
