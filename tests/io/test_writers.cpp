/*
 * Checks the exact bytes that the writers and the logger produce, and when they reach a file. A
 * shared table of calls runs against both writer kinds: one owns its stream and is built with a
 * prefix, the other borrows the caller's stream. Vectors become comma-joined lines without the
 * prefix, while messages and blank lines carry it. Further tests cover matrices, writers without a
 * stream, flushing and moving. String streams stand in for files except where the state of the
 * file on disk is the point.
 */
#include "vela/callbacks/stream_logger.hpp"
#include "vela/callbacks/stream_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::read_file;

using vela::callbacks::stream_writer;
using vela::callbacks::writer;
using string_writer = vela::callbacks::unique_stream_writer<std::ostringstream>;
using matrix_d = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

// Each call runs on a fresh writer, so the expected bytes are its whole output. The two fields
// differ only for messages and blank lines, where the prefix appears.
struct line_case {
  const char* what;
  std::function<void(writer&)> call;
  std::string file_bytes;     // on a file writer with the prefix "# "
  std::string console_bytes;  // on a stream writer without a prefix
};

// An empty vector writes nothing at all, not even a line end, while an empty message still makes a
// line. The prefix is put before a message once, not after each newline inside it.
const std::vector<line_case> line_cases = {
    {"empty names", [](writer& w) { w(std::vector<std::string>{}); }, "", ""},
    {"one name", [](writer& w) { w(std::vector<std::string>{"lp__"}); },
     "lp__\n", "lp__\n"},
    {"names joined without blanks, nothing escaped",
     [](writer& w) {
       // The comma inside the second name is written as it is, so these three names would split
       // into four columns when read back.
       w(std::vector<std::string>{"lp__", "a,b", "theta.1"});
     },
     "lp__,a,b,theta.1\n", "lp__,a,b,theta.1\n"},
    {"empty values", [](writer& w) { w(std::vector<double>{}); }, "", ""},
    {"one value", [](writer& w) { w(std::vector<double>{-2.5}); }, "-2.5\n",
     "-2.5\n"},
    {"values in the general format at precision 6",
     [](writer& w) {
       w(std::vector<double>{2.0, 0.1, 1.0 / 3.0, 0.000123456789, 1234567.0,
                             1e-7});
     },
     "2,0.1,0.333333,0.000123457,1.23457e+06,1e-07\n",
     "2,0.1,0.333333,0.000123457,1.23457e+06,1e-07\n"},
    {"blank line", [](writer& w) { w(); }, "# \n", "\n"},
    {"empty message is a blank line",
     [](writer& w) { w(std::string()); }, "# \n", "\n"},
    {"message with an inner newline gets one prefix",
     [](writer& w) { w(std::string("Step size = 0.8\nnext")); },
     "# Step size = 0.8\nnext\n", "Step size = 0.8\nnext\n"},
};

TEST(UniqueStreamWriter, WritesExactLineBytes) {
  for (const auto& c : line_cases) {
    auto stream = std::make_unique<std::ostringstream>();
    // The pointer is taken before the move, as the writer then owns the stream. It is valid only
    // while the writer lives, so the text is read within the loop body.
    std::ostringstream* out = stream.get();
    string_writer w(std::move(stream), "# ");
    c.call(w);
    EXPECT_EQ(c.file_bytes, out->str()) << c.what;
  }
}

TEST(StreamWriter, WritesExactLineBytes) {
  for (const auto& c : line_cases) {
    std::ostringstream out;
    stream_writer w(out);
    c.call(w);
    EXPECT_EQ(c.console_bytes, out.str()) << c.what;
  }
}

TEST(StreamWriter, PrefixGoesBeforeMessagesAndBlankLinesOnly) {
  std::ostringstream out;
  stream_writer w(out, "# ");
  w(std::vector<std::string>{"a", "b"});
  w(std::vector<double>{1, 2});
  w();
  w(std::string("note"));
  EXPECT_EQ("a,b\n1,2\n# \n# note\n", out.str());
}

TEST(UniqueStreamWriter, WriteVectorJoinsAnyPrintableElements) {
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  string_writer w(std::move(stream), "# ");
  // Leaves no trace in the output: the expected text starts with the line of the second call.
  w.write_vector(std::vector<std::string>{});
  w.write_vector(std::vector<std::string>{"x", "y"});
  w.write_vector(std::vector<int>{3, -4});
  EXPECT_EQ("x,y\n3,-4\n", out->str());
}

TEST(UniqueStreamWriter, ValuesFollowTheStreamPrecision) {
  auto stream = std::make_unique<std::ostringstream>();
  // Set before the stream is handed over; the writer must keep it, so 1/3 comes out as 0.333 and
  // not 0.333333.
  stream->precision(3);
  std::ostringstream* out = stream.get();
  string_writer w(std::move(stream), "# ");
  w(std::vector<double>{1.0 / 3.0, 2.0 / 3.0});
  EXPECT_EQ("0.333,0.667\n", out->str());
}

// Numbers the cells 1, 2, 3 and so on down each column. With 3 rows the second column starts at 1
// + 0 + 3 * 1 = 4, so a wrong walking order shows in the written text.
matrix_d counting_matrix(Eigen::Index rows, Eigen::Index cols) {
  matrix_d m(rows, cols);
  for (Eigen::Index j = 0; j < cols; ++j)
    for (Eigen::Index i = 0; i < rows; ++i)
      m(i, j) = static_cast<double>(1 + i + rows * j);  // column-major count
  return m;
}

TEST(UniqueStreamWriter, WritesMatrixTransposedOneLinePerColumn) {
  struct matrix_case {
    Eigen::Index rows, cols;
    std::string bytes;
  };
  // Each column becomes one line, joined with a comma and a blank where vectors use a bare comma.
  // A matrix without rows or columns writes nothing, so 0 by 5 does not give five blank lines.
  const std::vector<matrix_case> cases = {
      {3, 2, "1, 2, 3\n4, 5, 6\n"},
      {2, 3, "1, 2\n3, 4\n5, 6\n"},
      {1, 1, "1\n"},
      {0, 5, ""},
      {4, 0, ""},
  };
  for (const auto& c : cases) {
    auto stream = std::make_unique<std::ostringstream>();
    std::ostringstream* out = stream.get();
    string_writer w(std::move(stream), "# ");
    w(counting_matrix(c.rows, c.cols));
    EXPECT_EQ(c.bytes, out->str()) << c.rows << " x " << c.cols;
  }
}

TEST(UniqueStreamWriter, WritesMatrixBlockWithOuterStride) {
  // A block of a larger matrix: the writer must step by the outer stride.
  matrix_d big = counting_matrix(4, 3);
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  string_writer w(std::move(stream), "# ");
  // The block starts at row 1, column 1 and covers 6, 7 and 10, 11. Its next column lies 4 entries
  // on, the height of the large matrix, and not 2, its own height.
  w(big.block(1, 1, 2, 2));
  EXPECT_EQ("6, 7\n10, 11\n", out->str());
}

TEST(StreamWriter, MatrixWritesNothing) {
  std::ostringstream out;
  stream_writer w(out, "# ");
  // This writer drops a matrix silently and does not even write the prefix.
  w(counting_matrix(2, 2));
  EXPECT_EQ("", out.str());
}

TEST(Writer, NullWritersDiscardEveryOperation) {
  writer base;
  vela::callbacks::unique_stream_writer<std::ofstream> no_stream(nullptr, "");
  // The cast gives both list entries the type pointer to writer, without which the braced list has
  // no common type. The calls thus go through the base class.
  for (writer* w : {&base, static_cast<writer*>(&no_stream)}) {
    (*w)(std::vector<std::string>{"a"});
    (*w)(std::vector<double>{1.0});
    (*w)();
    (*w)(std::string("text"));
    (*w)(counting_matrix(2, 2));
  }
  no_stream.write_vector(std::vector<std::string>{"a"});
  SUCCEED();
}

// Callers skip gathering what a writer says it drops, so only a writer that
// really drops everything may say so.
TEST(Writer, OnlyWritersWithoutOutputSayTheyDiscardLines) {
  // Overrides a single operation and says nothing about discards_lines, yet it must not be taken
  // for a writer that drops everything.
  struct derived : writer {
    int lines = 0;
    void operator()(const std::vector<double>&) override { ++lines; }
  };
  writer base;
  derived keeps;
  vela::callbacks::unique_stream_writer<std::ofstream> no_stream(nullptr, "");
  string_writer with_stream(std::make_unique<std::ostringstream>(), "");
  std::ostringstream console;
  stream_writer on_console(console);
  EXPECT_TRUE(base.discards_lines());
  EXPECT_TRUE(no_stream.discards_lines());
  EXPECT_FALSE(keeps.discards_lines());
  EXPECT_FALSE(with_stream.discards_lines());
  EXPECT_FALSE(on_console.discards_lines());
}

TEST(UniqueStreamWriter, FileIsCompleteAfterEveryLineWhileOpen) {
  const std::string path = testing::TempDir() + "writers_flush.csv";
  {
    vela::callbacks::unique_stream_writer<std::ofstream> w(
        std::make_unique<std::ofstream>(path), "# ");
    w(std::string("model = m"));
    // The writer is still open here, so a line left in the stream's buffer would be missing from
    // what is read.
    EXPECT_EQ("# model = m\n", read_file(path));
    w(std::vector<std::string>{"lp__", "x"});
    EXPECT_EQ("# model = m\nlp__,x\n", read_file(path));
    w(std::vector<double>{0.5, 1});
    w();
    EXPECT_EQ("# model = m\nlp__,x\n0.5,1\n# \n", read_file(path));
    w(counting_matrix(1, 2));
    w.write_vector(std::vector<std::string>{"end"});
    EXPECT_EQ("# model = m\nlp__,x\n0.5,1\n# \n1\n2\nend\n",
              read_file(path));
  }
  // The writer's scope has ended and the file is closed; some platforms refuse to remove an open
  // file.
  std::remove(path.c_str());
}

// A block of unflushed lines reaches the file only at the explicit flush,
// in the bytes of the flushing lines.
TEST(UniqueStreamWriter, UnflushedLinesReachTheFileAtTheFlush) {
  const std::string path = testing::TempDir() + "writers_block.csv";
  {
    vela::callbacks::unique_stream_writer<std::ofstream> w(
        std::make_unique<std::ofstream>(path), "# ");
    w(std::string("model = m"));
    w.write_vector_unflushed(std::vector<std::string>{"lp__", "g_x"});
    w.write_vector_unflushed(std::vector<double>{-1.5, 1.0 / 3.0});
    // Holds only because the two lines are short: a block larger than the stream's buffer could
    // reach the file before the flush.
    EXPECT_EQ("# model = m\n", read_file(path));
    w.flush();
    EXPECT_EQ("# model = m\nlp__,g_x\n-1.5,0.333333\n", read_file(path));
  }
  std::remove(path.c_str());
}

TEST(UniqueStreamWriter, MovedWriterKeepsItsStream) {
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  std::vector<string_writer> writers;
  writers.emplace_back(std::move(stream), "# ");
  writers.emplace_back(nullptr);  // may reallocate and move the first
  // Moving the writer passes on ownership while the stream stays where it is on the heap, so the
  // pointer taken earlier still works for reading the text.
  writers.front()(std::string("kept"));
  EXPECT_EQ("# kept\n", out->str());
}

TEST(StreamLogger, SendsEachLevelToItsStreamUnchanged) {
  std::ostringstream d, i, w, e, f;
  // The streams come in the order debug, info, warn, error, fatal. They share one type, so a swap
  // would still compile and only the distinct texts reveal it.
  vela::callbacks::stream_logger logger(d, i, w, e, f);
  logger.debug("d1");
  logger.info("two\nlines");
  logger.warn("w1");
  logger.error("e1");
  logger.fatal("f1");
  std::stringstream text;
  text << "from a stream " << 0.5;
  // One stringstream goes to all five levels, so the logger must copy its text without using it
  // up; otherwise the later levels would get nothing.
  logger.debug(text);
  logger.info(text);
  logger.warn(text);
  logger.error(text);
  logger.fatal(text);
  const std::string s = "from a stream 0.5\n";
  EXPECT_EQ("d1\n" + s, d.str());
  EXPECT_EQ("two\nlines\n" + s, i.str());
  EXPECT_EQ("w1\n" + s, w.str());
  EXPECT_EQ("e1\n" + s, e.str());
  EXPECT_EQ("f1\n" + s, f.str());
}

TEST(StreamLogger, SharedStreamKeepsCallOrder) {
  std::ostringstream out, err;
  // Three levels share one stream and two the other. Lines must appear in the order of the calls,
  // not grouped by level, and x must stay out of the first stream.
  vela::callbacks::stream_logger logger(out, out, out, err, err);
  logger.info("1");
  logger.debug("2");
  logger.warn("3");
  logger.error("x");
  logger.info("4");
  EXPECT_EQ("1\n2\n3\n4\n", out.str());
  EXPECT_EQ("x\n", err.str());
}

}  // namespace
