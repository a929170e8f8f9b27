#include "velacli/file.hpp"
#include "velacli/output_file_stream.hpp"
#include "velacli/output_files.hpp"

#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using test_support::read_file;

using velacli::file::check_approx_same_file;
using velacli::file::get_basename_suffix;
using velacli::file::get_suffix;
using velacli::file::make_filenames;
using strings = std::vector<std::string>;

// A suffix is looked for in the last path component alone, so the dot in "dir.d/out" does not
// count. A name with nothing before its dot (".csv"), nothing after it ("out.") or a second dot
// right before it ("out..csv") has no suffix, and the base is then the whole name.
TEST(OutputFileNames, SplitsBaseAndSuffix) {
  struct suffix_case {
    // The four strings are filled by position, and a row with two of them swapped would still
    // compile: the order is name, suffix, base, draws file.
    std::string name, suffix, base, one_chain_draws;
  };
  const std::vector<suffix_case> cases = {
      {"output.csv", ".csv", "output", "output.csv"},
      {"a.b.csv", ".csv", "a.b", "a.b.csv"},
      {"dir.d/out", "", "dir.d/out", "dir.d/out.csv"},
      {"./out.csv", ".csv", "./out", "./out.csv"},
      {"run/x.y/out.txt", ".txt", "run/x.y/out", "run/x.y/out.txt"},
      {".csv", "", ".csv", ".csv.csv"},
      {"dir/.csv", "", "dir/.csv", "dir/.csv.csv"},
      {"out.", "", "out.", "out..csv"},
      {"out..csv", "", "out..csv", "out..csv.csv"},
      {"out.c", ".c", "out", "out.c"},
      {"o", "", "o", "o.csv"},
      {"", "", "", ".csv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.suffix, get_suffix(c.name)) << c.name;
    auto base_suffix = get_basename_suffix(c.name);
    EXPECT_EQ(c.base, base_suffix.first) << c.name;
    EXPECT_EQ(c.suffix, base_suffix.second) << c.name;
    // With one chain and no tag, a name that has a suffix is kept as it is, and ".csv" is added
    // only where get_suffix found none, which is how ".csv" becomes ".csv.csv".
    EXPECT_EQ(strings{c.one_chain_draws}, make_filenames(c.name, "", ".csv", 1, 1))
        << c.name;
  }
}

// Several files are numbered from `first` up to first + count - 1, so count 3 and first 5 end in
// _5, _6 and _7. A single file gets no number whatever `first` is, and a count of 0 gives an empty
// list.
TEST(OutputFileNames, NumbersChainsOnlyWhenThereAreSeveral) {
  struct names_case {
    std::string name, tag, type;
    unsigned int count, first;
    strings names;
  };
  // The suffix of the name wins over `type` for plain draws: "results.txt" stays .txt. With the
  // tag "_metric", or with type ".json" and no tag, `type` replaces it: "diag.csv" becomes
  // "diag.json".
  const std::vector<names_case> cases = {
      {"output.csv", "", ".csv", 1, 1, {"output.csv"}},
      {"output.csv", "", ".csv", 1, 7, {"output.csv"}},
      {"output.csv",
       "",
       ".csv",
       4,
       1,
       {"output_1.csv", "output_2.csv", "output_3.csv", "output_4.csv"}},
      {"output.csv", "_metric", ".json", 1, 1, {"output_metric.json"}},
      {"output.csv",
       "_metric",
       ".json",
       2,
       3,
       {"output_metric_3.json", "output_metric_4.json"}},
      {"results.txt", "", ".csv", 1, 1, {"results.txt"}},
      {"results.txt", "", ".csv", 2, 1, {"results_1.txt", "results_2.txt"}},
      {"results.txt", "_metric", ".json", 1, 1, {"results_metric.json"}},
      {"out", "", ".csv", 1, 1, {"out.csv"}},
      {"out",
       "_path",
       ".csv",
       3,
       5,
       {"out_path_5.csv", "out_path_6.csv", "out_path_7.csv"}},
      {"diag.csv", "", ".json", 1, 1, {"diag.json"}},
      {"output.csv", "", ".csv", 0, 1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.names, make_filenames(c.name, c.tag, c.type, c.count, c.first))
        << c.name << " " << c.tag << " " << c.count;
}

// One path must be the tail of the other, starting at a component boundary. Differing folders
// before the same file name ("a/out.csv", "b/out.csv") therefore make two files, while a bare
// "out.csv" matches one in any folder.
TEST(OutputFileNames, ComparesPathsFromTheirEnds) {
  struct same_case {
    std::string a, b;
    bool same;
  };
  // The comparison is of text, not of the file system: "dir/./out.csv" and "dir/out.csv" count as
  // different although both lead to one file. An empty name matches nothing, not even another
  // empty name.
  const std::vector<same_case> cases = {
      {"out.csv", "out.csv", true},
      {"x/out.csv", "out.csv", true},
      {"out.csv", "./out.csv", true},
      {"run/out.csv", "out.csv", true},
      {"a/out.csv", "b/out.csv", false},
      {"dir/./out.csv", "dir/out.csv", false},
      // A tail matches only at the start of a path component.
      {"out.csv", "tout.csv", false},
      {"draws.csv", "mydraws.csv", false},
      {"draws.csv", "run/mydraws.csv", false},
      {"/out.csv", "run/out.csv", true},
      {"./out.csv", "run/./out.csv", true},
      {"out.csv", "out.json", false},
      {"", "out.csv", false},
      {"out.csv", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.same, check_approx_same_file(c.a, c.b)) << c.a << " | " << c.b;
    // The result may not depend on which path comes first, so each row is also run with its
    // arguments exchanged.
    EXPECT_EQ(c.same, check_approx_same_file(c.b, c.a)) << c.b << " | " << c.a;
  }
}

TEST(OutputFileNames, RejectsIllFormedOutputNames) {
  // The loop variable is a std::string, not auto, so that each literal is converted and can be
  // joined to the expected message.
  for (std::string name : {"out/", "..", "out..", "out/..", "out/.", "/"}) {
    try {
      velacli::file::validate_output_filename(name);
      ADD_FAILURE() << name << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ("Ill-formed output filename " + name + "\n", e.what());
    }
  }
  // The empty name and a lone "." pass, although "out/." is refused.
  for (std::string name : {"", ".", "out.csv", "dir/out", "./out.csv"})
    EXPECT_NO_THROW(velacli::file::validate_output_filename(name)) << name;
}

TEST(FileStreams, SafeOpenReportsMissingFileAndDirectory) {
  // The name is relative to the working directory, which must hold no x.json for this to fail as
  // expected.
  try {
    velacli::file::safe_open("x.json");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("Can't open specified file, \"x.json\"\n", e.what());
  }
  // A directory needs a check of its own: on Linux it can be opened for reading, and the error
  // would only show up at the first read.
  for (std::string dir : {".", "/", "./"}) {
    try {
      velacli::file::safe_open(dir);
      ADD_FAILURE() << dir << " opened";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ("Can't open specified file, \"" + dir
                    + "\": it is a directory\n",
                e.what());
    }
  }
  // An empty name is no error but yields a stream in the failed state, so a caller has to test the
  // stream before reading from it.
  std::ifstream empty;
  EXPECT_NO_THROW(empty = velacli::file::safe_open(""));
  EXPECT_TRUE(empty.fail());
}

TEST(FileStreams, SafeCreateSetsPrecisionFromSigFigs) {
  const std::string path = testing::TempDir() + "file_sig_figs.csv";
  struct precision_case {
    int sig_figs;
    std::string text;
  };
  // 18 digits are more than a double can hold exactly, so the last ones show the binary value
  // nearest to 1/3. A value of -1 leaves the stream at its default of 6 digits.
  const std::vector<precision_case> cases = {
      {18, "0.333333333333333315\n"},
      {3, "0.333\n"},
      {0, "0.3\n"},  // precision 0 in the general format is taken as 1
      {-1, "0.333333\n"},
  };
  for (const auto& c : cases) {
    {
      // The stream lives only in this block; its end flushes and closes the file before the text
      // is compared.
      auto stream = velacli::file::safe_create(path, c.sig_figs);
      *stream << 1.0 / 3.0 << "\n";
    }
    EXPECT_EQ(c.text, read_file(path)) << c.sig_figs;
  }
  std::remove(path.c_str());
}

// Whatever was at the name before, the file holds only what was written:
// an empty file is written in place, anything longer is truncated.
TEST(FileStreams, SafeCreateLeavesOnlyTheNewContents) {
  const std::string path = testing::TempDir() + "file_truncate.csv";
  struct before_case {
    const char* what;
    bool exists;
    std::string contents;
  };
  // The new text has 4 bytes, so "ab" is covered by it anyway, but "old contents\n" would leave
  // "contents\n" behind if the file were not truncated.
  const std::vector<before_case> cases = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"shorter", true, "ab"},
      {"longer", true, "old contents\n"},
  };
  for (const auto& c : cases) {
    // The row before left "new\n" at this path; without the removal the "missing" case would find
    // a file.
    std::remove(path.c_str());
    if (c.exists)
      std::ofstream(path) << c.contents;
    { *velacli::file::safe_create(path, -1) << "new\n"; }
    EXPECT_EQ("new\n", read_file(path)) << c.what;
  }
  std::remove(path.c_str());
}

// Missing parent folders are not created; the system's reason for the failed open ends the
// message.
TEST(FileStreams, SafeCreateRefusesFileThatCannotBeCreated) {
  const std::string name
      = testing::TempDir() + "no_such_folder_for_velacli/output.csv";
  try {
    velacli::file::safe_create(name, -1);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ("Can't create output file, \"" + name
                  + "\": No such file or directory\n",
              e.what());
  }
}

// The outputs of a run are opened, created and locked together, and held:
// nothing is emptied before every one is open and the method writes its
// first line, and a set that fails removes only the files it made.
TEST(FileStreams, OutputFilesAreEmptiedOnlyOnceTheRunWritesItsOwnLine) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "velacli_output_files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string full = (dir / "full.csv").string();
  const std::string empty = (dir / "empty.csv").string();
  const std::string made = (dir / "made.csv").string();
  { std::ofstream(full) << "old\n"; }
  { std::ofstream{empty}; }
  // Whether another open file description can take the file's lock now.
  auto lockable = [](const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  };

  try {
    velacli::output_files failing({full, made, (dir / "no/x.csv").string()});
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(": No such file or directory"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ("old\n", read_file(full));
  EXPECT_FALSE(fs::exists(made));

  {
    std::unique_ptr<std::ofstream> stream;
    {
      velacli::output_files outputs({full, empty, made});
      EXPECT_EQ("old\n", read_file(full));
      EXPECT_TRUE(fs::exists(made));
      for (const std::string& name : {full, empty, made})
        EXPECT_FALSE(lockable(name)) << name;
      stream = outputs.take(full, 2);
      {
        velacli::file::output_hold::header_scope header(outputs.hold());
        *stream << "# header\n" << std::flush;
      }
      EXPECT_EQ("old\n", read_file(full));
      EXPECT_FALSE(outputs.hold().released());
      *stream << 1.0 / 3.0 << "\n" << std::flush;
      EXPECT_TRUE(outputs.hold().released());
      EXPECT_EQ("# header\n0.33\n", read_file(full));
    }
    // A taken stream writes through the locked descriptor: the lock goes
    // with the stream, not with the set. Released, the set's new file
    // stays.
    EXPECT_FALSE(lockable(full));
    EXPECT_TRUE(lockable(empty));
    EXPECT_TRUE(fs::exists(made));
    *stream << 2.0 / 3.0 << "\n" << std::flush;
    EXPECT_EQ("# header\n0.33\n0.67\n", read_file(full));
  }
  for (const std::string& name : {full, empty, made})
    EXPECT_TRUE(lockable(name)) << name;
  fs::remove_all(dir);
}

// A run that ends while its outputs are held has written nothing: each
// existing file is as it was, and every file the run made is gone, the
// target of a symbolic link to a missing file among them; the link stays.
TEST(FileStreams, HeldOutputsLeaveNoTraceWhenTheRunEndsBeforeItsFirstLine) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "velacli_held_outputs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string full = (dir / "full.csv").string();
  const std::string made = (dir / "made.csv").string();
  const std::string link = (dir / "link.csv").string();
  const std::string target = (dir / "target.csv").string();
  { std::ofstream(full) << "old\n"; }
  fs::create_symlink("target.csv", link);

  for (const bool taken : {false, true}) {
    {
      velacli::output_files outputs({full, made, link});
      EXPECT_TRUE(fs::exists(made));
      EXPECT_TRUE(fs::exists(target));
      std::vector<std::unique_ptr<std::ofstream>> streams;
      if (taken) {
        for (const std::string& name : {full, made, link}) {
          streams.push_back(outputs.take(name, -1));
          velacli::file::output_hold::header_scope header(outputs.hold());
          *streams.back() << "# header\n" << std::flush;
        }
      }
    }
    EXPECT_EQ("old\n", read_file(full)) << taken;
    EXPECT_FALSE(fs::exists(made)) << taken;
    EXPECT_FALSE(fs::exists(target)) << taken;
    EXPECT_TRUE(fs::is_symlink(link)) << taken;
  }

  // Refused because a later output is a folder: the same.
  try {
    velacli::output_files failing({link, full, dir.string()});
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument&) {
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ("old\n", read_file(full));
  fs::remove_all(dir);
}

// A write that the file system cuts short (here a file-size limit, as on a
// full disk) leaves the file ending with its last whole line, whether the
// cut falls in a flushed line, in a line longer than the buffer or in a
// block of unflushed lines; the stream then fails on every operation.
TEST(FileStreams, CutWriteLeavesTheFileEndingWithItsLastWholeLine) {
  const std::string path = testing::TempDir() + "velacli_cut_write.csv";
  const std::string expected
      = "Error writing output file \"" + path + "\": File too large";
  struct rlimit old_limit;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old_limit));
  struct sigaction old_action;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(0, ::sigaction(SIGXFSZ, &ignore, &old_action));

  const std::size_t limit = 200000;
  const std::string line(999, 'x');
  const std::string long_line = std::string(300000, 'y') + "\n";
  struct write_case {
    const char* name;
    std::function<void(std::ostream&)> write;
    std::size_t expected_size;
  };
  const std::vector<write_case> cases = {
      {"flushed lines",
       [&](std::ostream& s) {
         for (int i = 0; i < 1000; ++i)
           s << line << '\n' << std::flush;
       },
       200000},
      {"long line",
       [&](std::ostream& s) {
         s << line << '\n' << std::flush;
         s << long_line << std::flush;
       },
       1000},
      {"unflushed block",
       [&](std::ostream& s) {
         for (int i = 0; i < 1000; ++i)
           s << line.substr(0, 299) << '\n';
         s << std::flush;
       },
       199800},
  };
  for (const write_case& c : cases) {
    std::remove(path.c_str());
    auto stream = velacli::file::safe_create(path, -1);
    struct rlimit small = old_limit;
    small.rlim_cur = limit;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    try {
      c.write(*stream);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::ios_base::failure& e) {
      EXPECT_EQ(expected, e.what()) << c.name;
    }
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &old_limit));
    EXPECT_EQ(expected, velacli::file::flush_failure(*stream)) << c.name;
    stream.reset();
    const std::string text = read_file(path);
    EXPECT_EQ(c.expected_size, text.size()) << c.name;
    ASSERT_FALSE(text.empty()) << c.name;
    EXPECT_EQ('\n', text.back()) << c.name;
  }
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  std::remove(path.c_str());
}

// Unflushed text goes out in whole lines only: a line longer than the
// buffer reaches the file with its end, so that a signal between two
// writes never leaves part of it there.
TEST(FileStreams, UnflushedTextGoesOutInWholeLines) {
  const std::string path = testing::TempDir() + "velacli_whole_lines.json";
  auto stream = velacli::file::safe_create(path, -1);
  const std::string piece(1000, 'p');
  *stream << "first\n";
  for (int i = 0; i < 200; ++i)
    *stream << piece;
  EXPECT_EQ("first\n", read_file(path));
  *stream << "\nnext";
  EXPECT_EQ(6 + 200 * piece.size() + 1, read_file(path).size());
  *stream << std::flush;
  EXPECT_EQ(6 + 200 * piece.size() + 5, read_file(path).size());
  stream.reset();
  std::remove(path.c_str());
}

// A failed write says which file and why, whether it fails in the flush of
// buffered text or in a write longer than the buffer, and the stream keeps
// the text for the driver's closing check.
TEST(FileStreams, FailedWriteNamesTheFileAndTheReason) {
  using velacli::file::flush_failure;
  if (!std::ifstream("/dev/full").good())
    GTEST_SKIP() << "no /dev/full";
  const std::string expected
      = "Error writing output file \"/dev/full\": No space left on device";
  const std::string long_line = std::string(100000, 'x') + "\n";
  const std::vector<std::pair<const char*, std::function<void(std::ostream&)>>>
      writes = {
          {"flush", [](std::ostream& s) { s << "short\n" << std::flush; }},
          {"long write",
           [&long_line](std::ostream& s) {
             s.write(long_line.data(),
                     static_cast<std::streamsize>(long_line.size()));
           }},
      };
  for (const auto& w : writes) {
    auto stream = velacli::file::safe_create("/dev/full", -1);
    try {
      w.second(*stream);
      ADD_FAILURE() << w.first << ": no exception";
    } catch (const std::ios_base::failure& e) {
      EXPECT_EQ(expected, e.what()) << w.first;
      EXPECT_EQ(std::error_code(ENOSPC, std::system_category()), e.code())
          << w.first;
    }
    EXPECT_EQ(expected, flush_failure(*stream)) << w.first;
  }

  const std::string path = testing::TempDir() + "file_written.csv";
  auto written = velacli::file::safe_create(path, -1);
  *written << "all there\n";
  EXPECT_EQ("", flush_failure(*written));
  EXPECT_EQ("all there\n", read_file(path));
  written.reset();
  std::remove(path.c_str());
}

TEST(FileStreams, FillsWriterVectorsWithOneFilePerChain) {
  using csv_writer = vela::callbacks::unique_stream_writer<std::ofstream>;
  using json_writer = vela::callbacks::json_writer<std::ofstream>;
  const std::string name = testing::TempDir() + "chains.csv";
  // Count 2 and first 3 give files numbered 3 and 4, so writer 0 belongs to chain 3.
  const strings draws = make_filenames(name, "", ".csv", 2, 3);
  const strings metrics = make_filenames(name, "_metric", ".json", 2, 3);
  {
    std::vector<csv_writer> csv;
    velacli::init_filestream_writers(csv, 2, 3, name, "", ".csv", 2, "# ");
    ASSERT_EQ(2u, csv.size());
    // The "# " prefix goes before text messages but not before rows of numbers, as the two files
    // show.
    csv[0](std::string("chain 3"));
    csv[1](std::vector<double>{1.0 / 3.0});
    std::vector<json_writer> json;
    velacli::init_filestream_writers(json, 2, 3, name, "_metric", ".json", -1);
    ASSERT_EQ(2u, json.size());
    json[1].begin_record();
    json[1].write("stepsize", 0.5);
    json[1].end_record();
    // Lines are flushed while the writers still hold the files.
    EXPECT_EQ("# chain 3\n", read_file(draws[0]));
    EXPECT_EQ("0.33\n", read_file(draws[1]));
  }
  // The first JSON writer was never used, so no record, not even an empty one, appears under its
  // name.
  EXPECT_EQ("", read_file(metrics[0]));
  EXPECT_EQ("\n{\n  \"stepsize\" : 0.5\n}\n", read_file(metrics[1]));
  for (const auto& f : draws)
    std::remove(f.c_str());
  for (const auto& f : metrics)
    std::remove(f.c_str());
}

// The exception for a file that cannot be created passes through the helper that fills the vector.
TEST(FileStreams, WriterVectorsReportFileThatCannotBeCreated) {
  using csv_writer = vela::callbacks::unique_stream_writer<std::ofstream>;
  std::vector<csv_writer> csv;
  const std::string name = testing::TempDir() + "no_such_folder_for_velacli/o";
  EXPECT_THROW(
      velacli::init_filestream_writers(csv, 1, 1, name, "", ".csv", -1, "# "),
      std::invalid_argument);
}

// Null writers take the same calls as real ones with no file behind them, so callers need no
// special case; the test passes if no call throws or crashes.
TEST(FileStreams, NullWritersDiscardEverything) {
  std::vector<vela::callbacks::unique_stream_writer<std::ofstream>> csv;
  std::vector<vela::callbacks::json_writer<std::ofstream>> json;
  velacli::init_null_writers(csv, 3);
  velacli::init_null_writers(json, 3);
  ASSERT_EQ(3u, csv.size());
  ASSERT_EQ(3u, json.size());
  csv[2](std::string("nothing"));
  csv[2]();
  json[2].begin_record();
  json[2].write("a", 1);
  json[2].end_record();
}

}  // namespace
