// Lines of values written by the writer's own thread: the same bytes in the
// same order as when the caller writes them, a bounded queue, and failures
// that reach the caller.

#include "vela/callbacks/background_line_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <ios>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using test_support::read_file;
using vela::callbacks::background_line_writer;
using vela::callbacks::value_lines;
using matrix_d = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
using file_writer = vela::callbacks::unique_stream_writer<std::ofstream>;

// The ring's size for the short lines of most tests here.
const std::size_t capacity = background_line_writer::lines_for(13);

// What a recording stream received, outliving the stream: its text, the
// threads that wrote it, and a gate that holds every write back while
// closed.
struct sink {
  std::mutex mutex;
  std::condition_variable changed;
  std::string text;
  std::vector<std::pair<std::thread::id, std::string>> pieces;
  bool open = true;
  int held = 0;  // writes waiting at the closed gate

  void set_open(bool o) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = o;
    }
    changed.notify_all();
  }
  void wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return held > 0; });
  }
  std::string contents() {
    std::lock_guard<std::mutex> lock(mutex);
    return text;
  }
};

class recording_buf : public std::streambuf {
 public:
  explicit recording_buf(sink& s) : sink_(s) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock<std::mutex> lock(sink_.mutex);
    ++sink_.held;
    sink_.changed.notify_all();
    sink_.changed.wait(lock, [this] { return sink_.open; });
    --sink_.held;
    sink_.text.append(s, static_cast<std::size_t>(n));
    sink_.pieces.emplace_back(std::this_thread::get_id(),
                              std::string(s, static_cast<std::size_t>(n)));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return traits_type::not_eof(c);
  }

 private:
  sink& sink_;
};

// A stream over a recording buffer that it owns.
struct recording_stream : std::ostream {
  explicit recording_stream(sink& s) : std::ostream(nullptr), buf(s) {
    rdbuf(&buf);
  }
  recording_buf buf;
};

// A stream none of whose writes gets through (a full disk), whose bad bit
// throws as on the program's output files.
struct failing_buf : std::streambuf {
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  int_type overflow(int_type) override { return traits_type::eof(); }
};
struct failing_stream : std::ostream {
  failing_stream() : std::ostream(nullptr) {
    rdbuf(&buf);
    exceptions(std::ios_base::badbit);
  }
  failing_buf buf;
};

using recording_writer = vela::callbacks::unique_stream_writer<recording_stream>;
using failing_writer = vela::callbacks::unique_stream_writer<failing_stream>;

// Draw-like rows: varied magnitudes and signs, and the special values.
std::vector<double> row(int i) {
  std::vector<double> v;
  for (int k = 0; k < 9; ++k)
    v.push_back(std::sin(0.7 * i + k) * std::pow(10.0, (i + k) % 9 - 4));
  if (i % 17 == 0) {
    v.push_back(std::numeric_limits<double>::infinity());
    v.push_back(-std::numeric_limits<double>::quiet_NaN());
    v.push_back(-0.0);
    v.push_back(4.9e-324);
  }
  return v;
}

std::string counted_lines(int first, int last) {
  std::string text;
  for (int i = first; i < last; ++i)
    text += std::to_string(i) + "\n";
  return text;
}

// Every kind of operation, with the stream's precision and number format
// changed in between, and more lines than the queue holds between
// operations that wait for it.
void mixed_sequence(vela::callbacks::unique_stream_writer<std::ofstream>& w,
                    std::ofstream& stream) {
  w(std::string("model = pair_demo_model"));
  w(std::vector<std::string>{"lp__", "accept_stat__", "theta.1"});
  int i = 0;
  for (; i < 3 * static_cast<int>(capacity); ++i)
    w(row(i));
  stream.precision(3);
  for (; i < 250; ++i)
    w(row(i));
  w(std::string("Step size = 0.8"));
  w();
  w(std::string("Adaptation terminated"));
  matrix_d m(3, 2);
  m << 1.0 / 3, -2, 0.5, 1e-9, 7, 1e12;
  w(m);
  stream.precision(17);
  for (; i < 400; ++i)
    w(row(i));
  stream.setf(std::ios_base::scientific, std::ios_base::floatfield);
  for (; i < 410; ++i)
    w(row(i));
  stream.unsetf(std::ios_base::floatfield);
  stream.precision(0);
  for (; i < 420; ++i)
    w(row(i));
  w.write_vector(std::vector<std::string>{"x", "y"});
  stream.precision(6);
  for (; i < 600; ++i)
    w(row(i));
  w();
}

TEST(BackgroundValueLines, FileMatchesTheOneWrittenByTheCaller) {
  std::string bytes[2];
  const value_lines modes[2] = {value_lines::in_caller,
                                value_lines::in_background};
  for (int k = 0; k < 2; ++k) {
    const std::string path
        = testing::TempDir() + "background_mixed_" + std::to_string(k);
    {
      auto stream = std::make_unique<std::ofstream>(path);
      stream->exceptions(std::ios_base::badbit);
      std::ofstream* s = stream.get();
      file_writer w(std::move(stream), "# ", modes[k]);
      mixed_sequence(w, *s);
    }
    bytes[k] = read_file(path);
    std::remove(path.c_str());
  }
  EXPECT_GT(bytes[0].size(), 20000u);
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the files differ";
}

TEST(BackgroundValueLines, WritesTheExpectedText) {
  const std::string path = testing::TempDir() + "background_tiny.csv";
  {
    file_writer w(std::make_unique<std::ofstream>(path), "# ",
                  value_lines::in_background);
    w(std::vector<std::string>{"lp__", "theta.1"});
    w(std::vector<double>{-1.5, 0.25});
    w(std::vector<double>{1.0 / 3, 2e-7});
    w(std::string("Step size = 0.5"));
    w(std::vector<double>{1e21, -0.0});
    w();
    w(std::vector<double>{});
    w(std::vector<double>{123456789.0});
  }
  EXPECT_EQ(read_file(path),
            "lp__,theta.1\n-1.5,0.25\n0.333333,2e-07\n# Step size = 0.5\n"
            "1e+21,-0\n# \n1.23457e+08\n");
  std::remove(path.c_str());
}

TEST(BackgroundValueLines, OnlyValueLinesLeaveTheCallersThread) {
  for (value_lines mode : {value_lines::in_caller, value_lines::in_background}) {
    sink out;
    {
      recording_writer w(std::make_unique<recording_stream>(out), "# ", mode);
      w(std::vector<std::string>{"a", "b"});
      for (int i = 0; i < 5; ++i)
        w(std::vector<double>{1.0 * i, 0.5});
      w(std::string("done"));
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::set<std::string> off_caller;
    for (const auto& piece : out.pieces)
      if (piece.first != caller)
        off_caller.insert(piece.second);
    if (mode == value_lines::in_caller) {
      EXPECT_TRUE(off_caller.empty());
    } else {
      // Each write holds whole value lines, and only value lines.
      EXPECT_FALSE(off_caller.empty());
      for (const std::string& piece : off_caller)
        EXPECT_EQ(piece.find_first_not_of("0123456789.,\n"),
                  std::string::npos)
            << piece;
    }
    EXPECT_EQ(out.text, "a,b\n0,0.5\n1,0.5\n2,0.5\n3,0.5\n4,0.5\n# done\n");
  }
}

// Lines of `width` copies of i, for i in [first, last).
std::string wide_lines(int first, int last, std::size_t width) {
  std::string text;
  for (int i = first; i < last; ++i) {
    const std::string value = std::to_string(i);
    for (std::size_t k = 0; k < width; ++k) {
      if (k > 0)
        text += ',';
      text += value;
    }
    text += "\n";
  }
  return text;
}

// The ring holds fewer wide lines, so that its memory stays bounded.
TEST(BackgroundValueLines, ProducerWaitsWhileTheQueueIsFull) {
  for (const std::size_t width : {std::size_t{1}, std::size_t{60000}}) {
    const int ring = static_cast<int>(background_line_writer::lines_for(width));
    EXPECT_GE(ring, 2);
    EXPECT_LE(static_cast<double>(ring) * width * sizeof(double),
              std::max<double>(background_line_writer::ring_bytes,
                               2.0 * width * sizeof(double)));
    sink out;
    out.set_open(false);
    const int total = ring + 20;
    std::atomic<int> pushed{0};
    {
      recording_writer w(std::make_unique<recording_stream>(out), "# ",
                         value_lines::in_background);
      std::thread producer([&] {
        for (int i = 0; i < total; ++i) {
          w(std::vector<double>(width, static_cast<double>(i)));
          ++pushed;
        }
      });
      // The writing thread is stuck at the gate with the lines it took,
      // which still occupy their slots: no more than the ring can be
      // queued.
      out.wait_until_held();
      const auto deadline
          = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (pushed.load() < ring
             && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(pushed.load(), ring) << width;
      out.set_open(true);
      producer.join();
      w(std::string("done"));
      // No wait: the writer's end writes whatever is still queued.
      for (int i = total; i < total + 30; ++i)
        w(std::vector<double>(width, static_cast<double>(i)));
    }
    EXPECT_TRUE(out.contents()
                == wide_lines(0, total, width) + "# done\n"
                       + wide_lines(total, total + 30, width))
        << width;
  }
}

TEST(BackgroundValueLines, QueuedLinesSurviveARunEndedByAnException) {
  const std::string path = testing::TempDir() + "background_throw.csv";
  try {
    file_writer w(std::make_unique<std::ofstream>(path), "# ",
                  value_lines::in_background);
    for (int i = 0; i < 500; ++i)
      w(std::vector<double>{static_cast<double>(i)});
    throw std::domain_error("model error");
  } catch (const std::domain_error&) {
  }
  EXPECT_EQ(read_file(path), counted_lines(0, 500));
  std::remove(path.c_str());
}

TEST(BackgroundValueLines, MovedWritersKeepTheirQueuesInOrder) {
  sink first_out, second_out;
  first_out.set_open(false);
  {
    std::vector<recording_writer> writers;
    writers.emplace_back(std::make_unique<recording_stream>(first_out), "# ",
                         value_lines::in_background);
    for (int i = 0; i < 10; ++i)
      writers[0](std::vector<double>{static_cast<double>(i)});
    first_out.wait_until_held();
    // Reallocations move the first writer while its thread holds lines.
    for (int k = 0; k < 8; ++k)
      writers.emplace_back(nullptr);
    first_out.set_open(true);
    for (int i = 10; i < 20; ++i)
      writers[0](std::vector<double>{static_cast<double>(i)});

    recording_writer second(std::make_unique<recording_stream>(second_out),
                            "# ", value_lines::in_background);
    for (int i = 0; i < 100; ++i)
      second(std::vector<double>{static_cast<double>(i)});
    // The replaced writer's lines are all written before its stream goes.
    second = std::move(writers[0]);
    EXPECT_EQ(second_out.contents(), counted_lines(0, 100));
    for (int i = 20; i < 30; ++i)
      second(std::vector<double>{static_cast<double>(i)});
    second(std::string("end"));
  }
  EXPECT_EQ(first_out.contents(), counted_lines(0, 30) + "# end\n");
}

// A failed write surfaces as the same exception as without the thread, at
// the latest at the next operation; from then on the stream behaves as it
// would have without the thread.
TEST(BackgroundValueLines, WriteFailureReachesTheCaller) {
  const std::vector<double> line{1.5, 2.5};

  failing_writer in_caller(std::make_unique<failing_stream>(), "# ");
  EXPECT_THROW(in_caller(line), std::ios_base::failure);
  EXPECT_THROW(in_caller(line), std::ios_base::failure);
  EXPECT_THROW(in_caller(std::string("c")), std::ios_base::failure);

  {
    // Seen at a drain.
    auto stream = std::make_unique<failing_stream>();
    failing_stream* s = stream.get();
    failing_writer w(std::move(stream), "# ", value_lines::in_background);
    EXPECT_NO_THROW(w(line));  // queued: the failure has not happened yet
    EXPECT_THROW(w.drain(), std::ios_base::failure);
    EXPECT_TRUE(s->bad());
    EXPECT_THROW(w(line), std::ios_base::failure);
    EXPECT_THROW(w(std::string("c")), std::ios_base::failure);
    EXPECT_NO_THROW(w.drain());  // the failure was reported once
  }
  {
    // Seen by a later line: at most a ring's worth of lines is accepted.
    failing_writer w(std::make_unique<failing_stream>(), "# ",
                     value_lines::in_background);
    std::size_t accepted = 0;
    try {
      for (; accepted <= capacity + 1; ++accepted)
        w(line);
    } catch (const std::ios_base::failure&) {
    }
    EXPECT_GE(accepted, 1u);
    EXPECT_LE(accepted, capacity);
  }
  {
    // Seen by a comment.
    failing_writer w(std::make_unique<failing_stream>(), "# ",
                     value_lines::in_background);
    w(line);
    EXPECT_THROW(w(std::string("Adaptation terminated")),
                 std::ios_base::failure);
  }
  {
    // Never reported: the writer's end neither throws nor hangs.
    failing_writer w(std::make_unique<failing_stream>(), "# ",
                     value_lines::in_background);
    w(line);
  }
}

}  // namespace
