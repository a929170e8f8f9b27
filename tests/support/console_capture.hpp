#ifndef TESTS_SUPPORT_CONSOLE_CAPTURE_HPP
#define TESTS_SUPPORT_CONSOLE_CAPTURE_HPP

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace test_support {

/**
 * While it lives, whatever goes to std::cout, std::cerr or std::clog is
 * kept here instead: a writer that is meant to discard everything must not
 * have sent it to the console either.
 */
class console_capture {
 public:
  console_capture()
      : out_(std::cout.rdbuf(text_.rdbuf())),
        err_(std::cerr.rdbuf(text_.rdbuf())),
        log_(std::clog.rdbuf(text_.rdbuf())) {}
  ~console_capture() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
    std::clog.rdbuf(log_);
  }
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;

  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* out_;
  std::streambuf* err_;
  std::streambuf* log_;
};

}  // namespace test_support

#endif
