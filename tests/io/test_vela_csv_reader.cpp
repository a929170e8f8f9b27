/*
 * Checks the reader that turns sampler output in CSV form into metadata, column names, adaptation
 * results, draws and timings. The steps share one input stream, and each must leave it where the
 * next one begins, so their order matters; several tests look at the rest of the stream to prove
 * it. A bad column line is reported by a false return, while bad draws raise invalid_argument with
 * an exact message and leave the sample matrix empty. The last test feeds broken text to the whole
 * sequence.
 */
#include "vela/io/vela_csv_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vela::io::vela_csv;
using vela::io::vela_csv_adaptation;
using vela::io::vela_csv_metadata;
using vela::io::vela_csv_reader;
using vela::io::vela_csv_timing;
using matrix_d = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

// Runs the four steps in order, as the fitted-parameter loader does.
bool read_all(std::istream& in, vela_csv& csv) {
  // Takes the leading comment lines and stops before the column line. Without this step
  // read_column_names would meet a # and refuse the line.
  vela_csv_reader::read_metadata(in, csv.metadata);
  // On false nothing was consumed, so the later steps would start at the wrong place; they are
  // skipped and their results keep their initial values.
  if (!vela_csv_reader::read_column_names(in, csv.header))
    return false;
  // Must come before read_draws, which gives no rows at all when the stream still starts with a
  // comment line.
  vela_csv_reader::read_adaptation(in, csv.adaptation);
  vela_csv_reader::read_draws(in, csv.samples, csv.timing);
  return true;
}

TEST(VelaCsvReader, ReadsWholeSamplerOutput) {
  // VELA_TEST_DATA_DIR has to be a string literal set by the build, because it is joined to the
  // file name at compile time.
  std::ifstream in(VELA_TEST_DATA_DIR "/csv_sample_diag.csv");
  ASSERT_TRUE(in.good());
  vela_csv csv;
  ASSERT_TRUE(read_all(in, csv));

  const vela_csv_metadata& m = csv.metadata;
  EXPECT_EQ(2, m.vela_version_major);
  EXPECT_EQ(36, m.vela_version_minor);
  EXPECT_EQ(0, m.vela_version_patch);
  EXPECT_EQ("pair_demo_model", m.model);
  EXPECT_EQ("/tmp/pair.json", m.data);
  EXPECT_EQ("0.5", m.init);
  EXPECT_EQ(2u, m.chain_id);
  EXPECT_EQ(4242u, m.seed);
  EXPECT_EQ(3u, m.num_samples);
  EXPECT_EQ(1000u, m.num_warmup);
  EXPECT_FALSE(m.save_warmup);
  EXPECT_EQ(1u, m.thin);
  EXPECT_EQ("sample", m.method);
  EXPECT_EQ("hmc", m.algorithm);
  EXPECT_EQ("nuts", m.engine);
  EXPECT_EQ(8, m.max_depth);

  EXPECT_EQ((std::vector<std::string>{"lp__", "accept_stat__", "stepsize__",
                                      "theta.1", "theta.2"}),
            csv.header);

  EXPECT_DOUBLE_EQ(0.812, csv.adaptation.step_size);
  // A diagonal metric is held as a single row with one column per parameter, here theta.1 and
  // theta.2, and not as a 2 by 2 matrix.
  ASSERT_EQ(1, csv.adaptation.metric.rows());
  ASSERT_EQ(2, csv.adaptation.metric.cols());
  EXPECT_DOUBLE_EQ(0.95, csv.adaptation.metric(0, 0));
  EXPECT_DOUBLE_EQ(1.25, csv.adaptation.metric(0, 1));

  matrix_d expected(3, 5);
  // Eigen's comma initializer fills row by row whatever the storage order, so each source line
  // here is one draw.
  expected << -1.5, 0.9, 0.812, 0.25, -0.75,  //
      -2, 0.85, 0.812, 1e-07, 2,              //
      -0.5, 1, 0.812, -1.23457e+06, 0.333333;
  ASSERT_EQ(3, csv.samples.rows());
  ASSERT_EQ(5, csv.samples.cols());
  // Read as long double and narrowed, so allow for the double rounding.
  EXPECT_TRUE(expected.isApprox(csv.samples, 1e-15)) << csv.samples;
  EXPECT_DOUBLE_EQ(0.012, csv.timing.warmup);
  EXPECT_DOUBLE_EQ(0.5, csv.timing.sampling);
}

TEST(VelaCsvReader, FileWithoutCommentsKeepsDefaultMetadata) {
  // With no comment to take, read_metadata must leave the very first line for the column names.
  // The fields then show their defaults, some of which are not zero: chain_id and thin are 1,
  // max_depth is 10.
  std::istringstream in("lp__,x\n1,2\n");
  vela_csv csv;
  ASSERT_TRUE(read_all(in, csv));
  const vela_csv_metadata& m = csv.metadata;
  EXPECT_EQ(0, m.vela_version_major);
  EXPECT_EQ("", m.model);
  EXPECT_EQ(1u, m.chain_id);
  EXPECT_EQ(0u, m.seed);
  EXPECT_EQ(1u, m.thin);
  EXPECT_EQ(10, m.max_depth);
  EXPECT_EQ(1, csv.samples.rows());
  EXPECT_EQ(0, csv.adaptation.metric.size());
}

TEST(VelaCsvReader, ReadsSettingLines) {
  struct setting_case {
    std::string lines;
    std::function<void(const vela_csv_metadata&)> check;
  };
  // Indentation after the # does not matter, and a trailing (Default) is not part of the value.
  // num_samples and output_samples fill the same field. A file line sets the data name only below
  // a data line, so the one below output is passed over.
  const std::vector<setting_case> cases = {
      {"# method = sample (Default)\n",
       [](const vela_csv_metadata& m) { EXPECT_EQ("sample", m.method); }},
      {"#     num_samples = 1000 (Default)\n",
       [](const vela_csv_metadata& m) { EXPECT_EQ(1000u, m.num_samples); }},
      {"#   output_samples = 250\n",
       [](const vela_csv_metadata& m) { EXPECT_EQ(250u, m.num_samples); }},
      {"# save_warmup = true\n",
       [](const vela_csv_metadata& m) { EXPECT_TRUE(m.save_warmup); }},
      {"# save_warmup = 1\n# save_warmup = 0\n",
       [](const vela_csv_metadata& m) { EXPECT_FALSE(m.save_warmup); }},
      {"# append_samples = true\n",
       [](const vela_csv_metadata& m) { EXPECT_FALSE(m.append_samples); }},
      {"# num_warmup = many\n# max_depth = deep\n",
       [](const vela_csv_metadata& m) {
         EXPECT_EQ(0u, m.num_warmup);
         // Text that is no number gives 0 and does not keep the default, which for this field is
         // 10.
         EXPECT_EQ(0, m.max_depth);
       }},
      {"# data\n#   file = /tmp/pair.json\n",
       [](const vela_csv_metadata& m) { EXPECT_EQ("/tmp/pair.json", m.data); }},
      {"# data\n#   file =  (Default)\n",
       [](const vela_csv_metadata& m) { EXPECT_EQ("", m.data); }},
      {"# output\n#   file = out.csv\n",
       [](const vela_csv_metadata& m) { EXPECT_EQ("", m.data); }},
      {"# unknown_key = 5\n# just a note\n#\n# data\n",
       [](const vela_csv_metadata& m) {
         // Unknown keys, notes and a bare # are skipped, and a data line that closes the block
         // without a file line leaves the name empty.
         EXPECT_EQ("", m.data);
         EXPECT_EQ(0u, m.num_samples);
       }},
  };
  for (const auto& c : cases) {
    // The added column line marks the end of the settings: afterwards getline must return the
    // whole of lp__, without even its first letter lost to the search for another comment.
    std::istringstream in(c.lines + "lp__\n");
    vela_csv_metadata m;
    vela_csv_reader::read_metadata(in, m);
    // The expectations sit in lambdas that do not know their input, so the trace adds the setting
    // lines to a failure.
    SCOPED_TRACE(c.lines);
    c.check(m);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ("lp__", rest);
  }
}

TEST(VelaCsvReader, DataFileLineEndingAtEqualsSignNamesNoFile) {
  for (std::string text : {"# data\n#   file =\nlp__\n",
                           "# data\n#   file = \nlp__\n"}) {
    std::istringstream in(text);
    vela_csv_metadata m;
    // Starting from a name shows that the empty value is really assigned and that the line is not
    // just skipped. The reader must not run on into the next line for a value either.
    m.data = "before";
    vela_csv_reader::read_metadata(in, m);
    EXPECT_EQ("", m.data) << text;
  }
}

TEST(VelaCsvReader, SplitsAndTrimsColumnNames) {
  // Blanks around a name are trimmed, and the comma before the line end yields a fourth, empty
  // name.
  std::istringstream in("lp__, accept_stat__ ,theta.1,\n1");
  std::vector<std::string> header;
  ASSERT_TRUE(vela_csv_reader::read_column_names(in, header));
  EXPECT_EQ((std::vector<std::string>{"lp__", "accept_stat__", "theta.1", ""}),
            header);
  // The line end was taken together with the names, so the next step starts right at the first
  // draw.
  EXPECT_EQ('1', in.peek());
}

TEST(VelaCsvReader, RefusesColumnLineNotStartingWithLetter) {
  // The very first character decides, before any trimming: a blank, a digit, a line end or an
  // underscore is refused, and so is empty input.
  for (std::string text : {" lp__,x\n", "1,2\n", "\nlp__\n", "", "_x\n"}) {
    std::istringstream in(text);
    std::vector<std::string> header;
    EXPECT_FALSE(vela_csv_reader::read_column_names(in, header))
        << '"' << text << '"';
    EXPECT_TRUE(header.empty());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string rest((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    EXPECT_EQ(text, rest) << "nothing consumed";
  }
}

TEST(VelaCsvReader, ReadsAdaptationBlocks) {
  struct block_case {
    const char* what;
    std::string block;
    double step_size;
    // A default matrix, 0 by 0, means that no metric is expected.
    matrix_d metric;
  };
  matrix_d diag(1, 3);
  diag << 1, 0.5, 2;
  matrix_d dense(2, 2);
  dense << 2, 0.5, 0.5, 3;
  matrix_d one(1, 1);
  one << 0.7;
  // The cases run from a bare title to a full block. Diagonal and dense metrics differ in their
  // number of rows: 1, 0.5, 2 gives 1 by 3, while two lines of two give 2 by 2. A one-entry row
  // that is not a number leaves the metric empty.
  const std::vector<block_case> cases = {
      {"title only", "# Adaptation terminated\n", 0, matrix_d()},
      {"step size only", "# Adaptation terminated\n# Step size = 0.25\n", 0.25,
       matrix_d()},
      {"unit metric",
       "# Adaptation terminated\n# Step size = 0.5\n# No free parameters for "
       "unit metric\n",
       0.5, matrix_d()},
      {"diagonal",
       "# Adaptation terminated\n# Step size = 0.9\n# Diagonal elements of "
       "inverse mass matrix:\n# 1, 0.5, 2\n",
       0.9, diag},
      {"dense",
       "# Adaptation terminated\n# Step size = 1.5\n# Elements of inverse "
       "mass matrix:\n# 2, 0.5\n# 0.5, 3\n",
       1.5, dense},
      {"one parameter",
       "# Adaptation terminated\n# Step size = 1\n# Diagonal elements of "
       "inverse mass matrix:\n# 0.7\n",
       1, one},
      {"text in place of a one-entry row",
       "# Adaptation terminated\n# Step size = 1\n# title\n# not a number\n", 1,
       matrix_d()},
  };
  for (const auto& c : cases) {
    // The draw line after the block lets the last check see that all comment lines were consumed
    // and nothing beyond them.
    std::istringstream in(c.block + "1,2\n");
    vela_csv_adaptation a;
    vela_csv_reader::read_adaptation(in, a);
    EXPECT_DOUBLE_EQ(c.step_size, a.step_size) << c.what;
    EXPECT_EQ(c.metric.rows(), a.metric.rows()) << c.what;
    EXPECT_EQ(c.metric.cols(), a.metric.cols()) << c.what;
    // Eigen asserts on comparing matrices of different shape, and the expectations above do not
    // stop the loop, so the shapes are tested again before the values.
    if (c.metric.size() > 0 && c.metric.rows() == a.metric.rows()
        && c.metric.cols() == a.metric.cols()) {
      EXPECT_EQ(c.metric, a.metric) << c.what;
    }
    EXPECT_EQ('1', in.peek()) << c.what;
  }
}

TEST(VelaCsvReader, ShortMetricRowIsReadAsWideAsTheFirst) {
  // The titles a and b show that these lines are known by their place and not by their wording.
  std::istringstream in(
      "# a\n# Step size = 1\n# b\n# 1, 2, 3\n# 4\n# 5, 6, 7, 8\n");
  vela_csv_adaptation a;
  vela_csv_reader::read_adaptation(in, a);
  matrix_d expected(3, 3);
  // The first row fixes three columns: the row holding only 4 is filled up with zeros, and the 8
  // of the last row is dropped.
  expected << 1, 2, 3, 4, 0, 0, 5, 6, 7;
  EXPECT_EQ(expected, a.metric);
}

TEST(VelaCsvReader, SkipsEmptyAndCommentLinesBetweenDraws) {
  std::istringstream in("1,2\n\n# note\n3,4\n\n\n5, 6 \n# last");
  matrix_d samples;
  vela_csv_timing timing;
  vela_csv_reader::read_draws(in, samples, timing);
  matrix_d expected(3, 2);
  expected << 1, 2, 3, 4, 5, 6;
  EXPECT_EQ(expected, samples);
  EXPECT_EQ(0.0, timing.warmup);
  EXPECT_EQ(0.0, timing.sampling);
}

TEST(VelaCsvReader, RefusesRowsOfUnequalLength) {
  // No source is given, so the first row sets the width, and the message can name only the row,
  // counted from 1.
  std::istringstream in("1,2,3\n4,5,6\n7,8\n");
  matrix_d samples;
  vela_csv_timing timing;
  try {
    vela_csv_reader::read_draws(in, samples, timing);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(
        "Error: expected 3 columns, but found 2 instead for row 3", e.what());
  }
  // The two good rows before the error are not handed over.
  EXPECT_EQ(0, samples.size());
}

// A field is a number only when its whole text is one; a bad field or a
// row of the wrong width is refused with the file, line and column.
TEST(VelaCsvReader, RefusesBadFieldsNamingFileLineAndColumn) {
  struct bad_case {
    std::string text;
    // The width set by the header; with 0 the first row sets it instead.
    std::size_t columns;
    std::string message;
  };
  const std::string at = "Error reading draws, file \"f.csv\", line ";
  // Empty and comment lines count towards the line number but not the row number. The bad field of
  // the third case is on the fourth line, so it is reported at 41 + 3 = 44.
  const std::vector<bad_case> cases = {
      {"1,x\n", 0, at + "41, column 2: \"x\" is not a number"},
      {"1,\n", 0, at + "41, column 2: \"\" is not a number"},
      {"1,2\n\n# c\n3,0.2junk\n", 0,
       at + "44, column 2: \"0.2junk\" is not a number"},
      {"1.2.3,1\n", 0, at + "41, column 1: \"1.2.3\" is not a number"},
      {"1,2 3\n", 0, at + "41, column 2: \"2 3\" is not a number"},
      {"1,1e5000\n", 0, at + "41, column 2: \"1e5000\" is not a number"},
      {"1,1e-5000\n", 0, at + "41, column 2: \"1e-5000\" is not a number"},
      {"1,2\n3,4,5\n", 0,
       "Error: expected 2 columns, but found 3 instead for row 2 "
       "(file \"f.csv\", line 42)"},
      // The header fixes the width, not the first row.
      {"1,2\n", 3,
       "Error: expected 3 columns, but found 2 instead for row 1 "
       "(file \"f.csv\", line 41)"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    matrix_d samples;
    vela_csv_timing timing;
    vela::io::vela_csv_source source;
    source.file = "f.csv";
    source.first_line = 41;
    source.columns = c.columns;
    try {
      vela_csv_reader::read_draws(in, samples, timing, source);
      ADD_FAILURE() << "no exception: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(c.message, e.what()) << c.text;
    }
    EXPECT_EQ(0, samples.size()) << c.text;
  }
}

// Every row the program writes ends with a line end: a last row without
// one was cut, and is refused whatever its fields read as. A last comment
// line without one is no row.
TEST(VelaCsvReader, RefusesALastRowWithoutLineEnd) {
  struct end_case {
    std::string text;
    bool with_file;
    std::string message;  // empty: read, two rows
  };
  const std::string at = "Error reading draws, file \"f.csv\", line ";
  const std::string torn
      = ": the file ends inside a row (the line has no line end)";
  // The field 4.1 reads as a number but may be the front part of a longer one, so only the line
  // end can show that a row is whole. This test comes before the width check: a lone 3 is reported
  // as torn, not as one column short.
  const std::vector<end_case> cases = {
      {"1,2\n3,4.1", true, at + "42" + torn},
      // Fewer fields than the header: cut, not narrow.
      {"1,2\n3", true, at + "42" + torn},
      {"1,2\n3,", true, at + "42" + torn},
      {"1,2\n\n# c\n3,4", true, at + "44" + torn},
      {"1,2\n3,4", false, "Error reading draws, row 2" + torn},
      {"1,2\n3,4\n# Elapsed", true, ""},
      {"1,2\n3,4\n\n", true, ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    matrix_d samples;
    vela_csv_timing timing;
    vela::io::vela_csv_source source;
    // Without a file the error falls back to the row number, as in the fifth case.
    if (c.with_file) {
      source.file = "f.csv";
      source.first_line = 41;
      source.columns = 2;
    }
    try {
      vela_csv_reader::read_draws(in, samples, timing, source);
      // Reached only when nothing was thrown, so a case that expects a message fails here.
      EXPECT_EQ("", c.message) << c.text;
      EXPECT_EQ(2, samples.rows()) << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(c.message, e.what()) << c.text;
      EXPECT_EQ(0, samples.size()) << c.text;
    }
  }
}

TEST(VelaCsvReader, ReadsWholeFieldsWithBlanksAndShortTimingLines) {
  // Blanks and tabs around a field, a leading plus and hexadecimal floats are accepted: 0x1p3 is 1
  // * 2^3 = 8. The warm-up line carries no time and must add nothing.
  std::istringstream in(" 1 ,\t-2.5e-1\n0x1p3,+4\n# (Warm-up)\n");
  matrix_d samples;
  vela_csv_timing timing;
  vela_csv_reader::read_draws(in, samples, timing);
  matrix_d expected(2, 2);
  expected << 1, -0.25, 8, 4;
  EXPECT_EQ(expected, samples);
  EXPECT_EQ(0.0, timing.warmup);
}

TEST(VelaCsvReader, ReadsNonFiniteAndHugeValues) {
  // Where long double has a wider range than double, 1e400 is still read as a number and becomes
  // infinite on narrowing. 1e5000 exceeds even that range, which is why the bad-field test expects
  // it to be refused.
  std::istringstream in("inf,-inf,nan,1e400,-1e400\n");
  matrix_d samples;
  vela_csv_timing timing;
  vela_csv_reader::read_draws(in, samples, timing);
  ASSERT_EQ(5, samples.cols());
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(inf, samples(0, 0));
  EXPECT_EQ(-inf, samples(0, 1));
  // NaN compares unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(samples(0, 2)));
  EXPECT_EQ(inf, samples(0, 3));
  EXPECT_EQ(-inf, samples(0, 4));
}

TEST(VelaCsvReader, AddsTimingLinesOfConcatenatedRuns) {
  // Times are summed per phase over both runs: 0.25 + 0.5 = 0.75 for warm-up and 1.5 + 2 = 3.5 for
  // sampling. The total line goes into neither, and the draw after the first timing block is still
  // read.
  std::istringstream in(
      "1\n"
      "#  Elapsed Time: 0.25 seconds (Warm-up)\n"
      "#                1.5 seconds (Sampling)\n"
      "#                1.75 seconds (Total)\n"
      "2\n"
      "#  Elapsed Time: 0.5 seconds (Warm-up)\n"
      "#                2 seconds (Sampling)\n");
  matrix_d samples;
  vela_csv_timing timing;
  vela_csv_reader::read_draws(in, samples, timing);
  EXPECT_EQ(2, samples.rows());
  EXPECT_DOUBLE_EQ(0.75, timing.warmup);
  EXPECT_DOUBLE_EQ(3.5, timing.sampling);
}

TEST(VelaCsvReader, FileEndingAfterColumnNamesHasNoDraws) {
  // The second text lacks a line end after the names; that is accepted here, unlike in a row of
  // draws.
  for (std::string text : {"# model = m\nlp__,x\n", "lp__,x"}) {
    std::istringstream in(text);
    vela_csv csv;
    ASSERT_TRUE(read_all(in, csv));
    EXPECT_EQ(2u, csv.header.size());
    EXPECT_EQ(0, csv.samples.rows());
    EXPECT_EQ(0, csv.samples.cols());
  }
}

TEST(VelaCsvReader, DrawsStartingWithCommentAreNotRead) {
  std::istringstream in("# after adaptation\n1,2\n");
  matrix_d samples;
  vela_csv_timing timing;
  vela_csv_reader::read_draws(in, samples, timing);
  EXPECT_EQ(0, samples.size());
}

// Malformed inputs may raise the documented errors but must never read past
// the end of the input (the sanitizer build checks this).
TEST(VelaCsvReader, MalformedInputNeverReadsPastItsEnd) {
  // The texts break off within each step in turn. The one built with length 7 needs that length,
  // since a plain literal would end at its zero byte and lose the rest of the row.
  const std::vector<std::string> inputs = {
      "",
      "#",
      "#\n#\n#",
      "# data",
      "# data\n",
      "# data\n#",
      "# =\n# = (Default)\n#=\n",
      "a",
      "a,",
      ",",
      "a\n#",
      "a\n# t\n# Step size =",
      "a\n# t\n# Step size = 1\n# m\n#",
      "a\n# t\n# Step size = 1\n# m\n# ,\n#",
      "a\n# t\n# Step size = 1\n# m\n# 1,2\n# ,,,,,,\n",
      "a\n1,\n",
      "a\n\n\n",
      "a\n1\n#(Warm-up)",
      "a\n1\n# seconds (Sampling) seconds",
      std::string("a\n1\0,2\n", 7),
      "a\n\xff\xfe,\x01\n",
      "a\r\n1,2\r\n3,4\r\n",
  };
  for (const auto& text : inputs) {
    std::istringstream in(text);
    vela_csv csv;
    try {
      // The result is ignored because refusal is as good as success here. An exception other than
      // invalid_argument leaves the loop and fails the test.
      read_all(in, csv);
    } catch (const std::invalid_argument&) {
    }
  }
  SUCCEED();
}

}  // namespace
