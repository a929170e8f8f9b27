#ifndef TESTS_SUPPORT_EXCEPTION_TEXT_HPP
#define TESTS_SUPPORT_EXCEPTION_TEXT_HPP

#include <stdexcept>
#include <string>

namespace test_support {

/** Runs `f`; the message of the std::runtime_error it throws, else
    "no exception". */
template <typename F>
std::string runtime_error_text(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no exception";
}

}  // namespace test_support

#endif
