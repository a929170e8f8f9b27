#ifndef TESTS_SUPPORT_LINE_RECORDER_HPP
#define TESTS_SUPPORT_LINE_RECORDER_HPP

#include "vela/callbacks/writer.hpp"

#include <string>
#include <vector>

namespace test_support {

/** A writer that keeps each message as one line, a blank as "". */
struct line_recorder : vela::callbacks::writer {
  using vela::callbacks::writer::operator();
  std::vector<std::string> lines;
  void operator()(const std::string& message) override {
    lines.push_back(message);
  }
  void operator()() override { lines.push_back(""); }
};

}  // namespace test_support

#endif
