// End-to-end runs about how a run opens its outputs: names that could forge
// lines, standard streams the program was started without, outputs that
// cannot all be opened, outputs that another run or the console holds. A
// run refused before it starts must leave the folder exactly as it was.

#include "tests/support/files.hpp"
#include "tests/support/program_runs.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef PAIR_DEMO_EXE

namespace {

using test_support::lines_of;
using test_support::read_file;
using test_support::run_result;
using test_support::without_sanitizer_report;
using test_support::write_file;

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = test_support::fresh_test_dir(
        "velacli_outputs_",
        std::string(info->test_suite_name()) + "." + info->name());
    fs::copy_file(fs::path(VELA_TEST_DATA_DIR) / "pair.json", path("pair.json"));
  }
  void TearDown() override {
    if (!HasFailure())
      test_support::remove_test_dir(dir_);
  }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // With a `descriptor_limit`, the program runs with at most that many
  // descriptors and none open but its standard streams, so that how many
  // outputs it can open does not hang on what the test process holds.
  run_result run(const std::string& args, rlim_t descriptor_limit = 0) {
    run_result r;
    r.status = descriptor_limit == 0
                   ? test_support::run_program_in(dir_, PAIR_DEMO_EXE, args)
                   : run_limited(args, descriptor_limit);
    r.out = read_file(path("stdout.txt"));
    r.err = without_sanitizer_report(read_file(path("stderr.txt")));
    fs::remove(path("stdout.txt"));
    fs::remove(path("stderr.txt"));
    return r;
  }

  // The program started directly, its arguments `args` split at blanks.
  int run_limited(const std::string& args, rlim_t limit) {
    std::vector<std::string> words;
    std::istringstream in(args);
    for (std::string word; in >> word;)
      words.push_back(word);
    std::vector<char*> argv{const_cast<char*>(PAIR_DEMO_EXE)};
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string dir = dir_.string();
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only calls that are safe between fork and exec.
      if (::chdir(dir.c_str()) != 0)
        ::_exit(127);
      const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(127);
      if (::close_range(3, ~0U, 0) != 0)
        for (long fd = 3; fd < open_max; ++fd)
          ::close(static_cast<int>(fd));
      const struct rlimit descriptors = {limit, limit};
      if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        ::_exit(127);
      ::execv(PAIR_DEMO_EXE, argv.data());
      ::_exit(127);
    }
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid)
      return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // A run whose standard streams are set by `redirect` alone.
  int run_redirected(const std::string& args, const std::string& redirect) {
    const std::string line = "cd '" + dir_.string() + "' && '" PAIR_DEMO_EXE
                             "' " + args + " " + redirect;
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Every file of the folder with its contents.
  std::map<std::string, std::string> snapshot() const {
    return test_support::folder_snapshot(dir_);
  }

  // The names of the files that differ between two snapshots: changed,
  // made or removed.
  static std::vector<std::string> changed(
      const std::map<std::string, std::string>& before,
      const std::map<std::string, std::string>& after) {
    std::vector<std::string> names;
    for (const auto& [name, text] : before) {
      auto found = after.find(name);
      if (found == after.end() || found->second != text)
        names.push_back(name);
    }
    for (const auto& entry : after)
      if (before.count(entry.first) == 0)
        names.push_back(entry.first);
    return names;
  }

  fs::path dir_;
};

// A run started without a standard stream (`2>&-`) must not give that
// descriptor to an output file: the console's messages would become lines of
// the CSV. The configuration file on a full device makes the run report a
// write failure on the standard error stream after every output is open.
TEST_F(Outputs, ClosedStandardStreamsTakeNoOutputLines) {
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", path("o_config.json"));
  write_file(path("u.json"), "{\"params_r\": [0.5, -1.0]}");
  struct closed_case {
    std::string redirect;
    bool error_kept;
  };
  const closed_case cases[] = {
      {"> stdout.txt 2>&-", false},
      {">&- 2> stderr.txt", true},
      {"<&- > stdout.txt 2> stderr.txt", true},
      {"<&- >&- 2>&-", false},
  };
  for (const closed_case& c : cases) {
    int status = run_redirected(
        "log_prob unconstrained_params=u.json data file=pair.json "
        "output file=o.csv save_velacli_config=1",
        c.redirect);
    EXPECT_EQ(status, 1) << c.redirect;
    std::vector<std::string> data;
    for (const std::string& line : lines_of(read_file(path("o.csv"))))
      if (line.rfind("# ", 0) != 0)
        data.push_back(line);
    ASSERT_EQ(data.size(), 2u) << c.redirect << ": " << read_file(path("o.csv"));
    EXPECT_EQ(data[0], "lp__,g_theta.1,g_theta.2") << c.redirect;
    if (c.error_kept) {
      EXPECT_NE(read_file(path("stderr.txt"))
                    .find("Error writing output file \"o_config.json\""),
                std::string::npos)
          << c.redirect;
    }
    fs::remove(path("stdout.txt"));
    fs::remove(path("stderr.txt"));
  }
}

// A newline or carriage return in a name would add lines to the header
// block, which CSV readers take for column names and draws; every argument
// that names a file refuses control characters before anything is read.
TEST_F(Outputs, FileNamesWithControlCharactersAreRefused) {
  struct name_case {
    std::string args;
    std::string message;
  };
  const std::string data = " data file=pair.json";
  const name_case cases[] = {
      {"diagnose" + data + " output file='o\n.csv'",
       "Ill-formed file name in argument 'output file', \"o\\n.csv\": a file "
       "name may not hold a control character"},
      {"diagnose" + data + " output diagnostic_file='d\r.csv'",
       "argument 'output diagnostic_file', \"d\\r.csv\""},
      {"diagnose" + data + " output profile_file='p\x01.csv'",
       "argument 'output profile_file', \"p\\x01.csv\""},
      {"diagnose data file='pair\t.json'",
       "argument 'data file', \"pair\\t.json\""},
      {"diagnose" + data + " init='i\x7f.json'",
       "argument 'init', \"i\\x7F.json\""},
      {"sample algorithm=hmc metric_file='m\n.json'" + data,
       "argument 'metric_file', \"m\\n.json\""},
      {"generate_quantities fitted_params='f\n.csv'" + data,
       "argument 'fitted_params', \"f\\n.csv\""},
      {"laplace mode='m\n.csv'" + data, "argument 'mode', \"m\\n.csv\""},
      {"log_prob constrained_params='c\n.csv'" + data,
       "argument 'constrained_params', \"c\\n.csv\""},
      {"log_prob unconstrained_params='u\n.json'" + data,
       "argument 'unconstrained_params', \"u\\n.json\""},
  };
  write_file(path("output.csv"), "# previous run\nlp__\n1\n");
  const auto before = snapshot();
  for (const name_case& c : cases) {
    run_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.args << "\nstderr: " << r.err;
    EXPECT_EQ(changed(before, snapshot()), std::vector<std::string>{})
        << c.args;
  }
}

// A run stopped by a signal while it has written nothing of its own (here
// four Pathfinder paths at D = 20000, whose pooled draws go out only when
// every path is done) ends by that signal and leaves no file it made, and
// every earlier file as it was.
TEST_F(Outputs, RunStoppedBeforeItsFirstLineLeavesNoFileBehind) {
  const auto vector_of = [](const char* value) {
    std::string v = "[";
    for (int i = 0; i < 20000; ++i)
      v += (i > 0 ? ", " : "") + std::string(value);
    return v + "]";
  };
  write_file(path("wide.json"),
             "{\"N\": 1, \"D\": 20000, \"y\": " + vector_of("0.5")
                 + ", \"prior_mean\": " + vector_of("0")
                 + ", \"prior_std\": " + vector_of("1")
                 + ", \"y_std\": " + vector_of("2") + "}");
  const std::string previous = "{\"previous\": true}\n";
  for (const int signal_number : {SIGTERM, SIGINT, SIGUSR1}) {
    write_file(path("pooled_config.json"), previous);
    fs::remove(path("pooled.csv"));
    const auto before = snapshot();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only calls that are safe between fork and exec.
      ::signal(signal_number, SIG_DFL);
      if (::chdir(dir_.c_str()) != 0)
        ::_exit(127);
      const int out = ::open("/dev/null", O_WRONLY);
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
        ::_exit(127);
      ::execl(PAIR_DEMO_EXE, PAIR_DEMO_EXE, "pathfinder", "num_paths=4",
              "data", "file=wide.json", "output", "file=pooled.csv",
              "save_velacli_config=1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The outputs are open, and held, once the new one exists.
    for (int waited = 0; waited < 2000 && !fs::exists(path("pooled.csv"));
         ++waited)
      ::usleep(5000);
    EXPECT_TRUE(fs::exists(path("pooled.csv")));
    ::kill(pid, signal_number);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal_number)
        << signal_number << ": " << raw;
    EXPECT_EQ(changed(before, snapshot()), std::vector<std::string>{})
        << signal_number;
  }
}

// A write cut short in the middle of a run, by a file-size limit or by a
// file system that fills, fails the run with one message per file that
// could not be written, and leaves every file ending with a whole line.
// The limit's signal is left at its default: it must not kill the run.
TEST_F(Outputs, WriteCutShortLeavesEveryFileEndingWithAWholeLine) {
  struct cut_case {
    std::string args;
  };
  const cut_case cases[] = {
      {"sample num_chains=2 num_samples=3000 output file=d.csv "
       "diagnostic_file=g.csv"},
      {"sample algorithm=fixed_param num_samples=20000 init=theta.json "
       "output file=d.csv"},
      {"variational output_samples=5000 output file=d.csv "
       "diagnostic_file=g.csv"},
      {"laplace mode=mode.json draws=5000 output file=d.csv "
       "diagnostic_file=g.json"},
      {"pathfinder num_psis_draws=5000 save_single_paths=1 output file=d.csv "
       "diagnostic_file=g.json"},
      {"log_prob constrained_params=fit.csv output file=d.csv"},
  };
  write_file(path("theta.json"), "{\"theta\": [0.5, -1.0]}");
  write_file(path("mode.json"), "{\"theta\": [0.5, -1.0]}");
  ASSERT_EQ(test_support::run_program_in(
                dir_, PAIR_DEMO_EXE,
                "sample num_samples=3000 data file=pair.json output "
                "file=fit.csv"),
            0);
  const auto check = [&](const fs::path& folder, const std::string& args,
                         int status, const std::string& reason) {
    const std::string err = read_file(path("stderr.txt"));
    EXPECT_EQ(status, 1) << args << "\n" << err;
    const std::string message = "Error writing output file \"";
    EXPECT_NE(err.find(message), std::string::npos) << args << "\n" << err;
    // One line per failed file, each with the system's reason.
    std::map<std::string, int> said;
    for (const std::string& line : lines_of(err)) {
      if (line.rfind(message, 0) != 0)
        continue;
      EXPECT_NE(line.find(reason), std::string::npos) << line;
      ++said[line.substr(0, line.find('"', message.size()))];
    }
    for (const auto& [file, times] : said)
      EXPECT_EQ(times, 1) << args << ": " << file;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name == "stdout.txt" || name == "stderr.txt" || name == "pair.json"
          || name == "theta.json" || name == "mode.json" || name == "fit.csv"
          || name == "filler")
        continue;
      const std::string text = read_file(entry.path());
      if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << args << ": " << name;
      } else if (name.size() > 4 && name.substr(name.size() - 4) == ".csv") {
        // A CSV file gets its header block at least, unless its write
        // failed, which is then said.
        const std::string shown = folder == dir_ ? name : "small/" + name;
        EXPECT_EQ(said.count(message + shown), 1u) << args << ": " << name;
      }
    }
  };

  // The shell's limit is in blocks of 512 bytes: 20 KiB, past the headers.
  for (const cut_case& c : cases) {
    const int status = test_support::run_program_in(
        dir_, PAIR_DEMO_EXE, c.args + " data file=pair.json", "ulimit -f 40; ");
    check(dir_, c.args, status, ": File too large");
  }

  // A file system of 64 KiB, where the test may mount one.
  const fs::path small = path("small");
  fs::create_directory(small);
  const std::string mount = "mount -t tmpfs -o size=64k tmpfs '"
                            + small.string() + "' 2> /dev/null";
  if (::geteuid() != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  struct unmount_at_end {
    std::string line;
    ~unmount_at_end() { std::system(line.c_str()); }
  } unmount{"umount '" + small.string() + "'"};
  for (const cut_case& c : cases) {
    // The outputs on the small file system, the console where it has room.
    std::string args = c.args;
    for (const char* name : {"file=", "diagnostic_file="}) {
      const std::size_t at = args.find(name);
      if (at != std::string::npos)
        args.replace(at, std::strlen(name), std::string(name) + "small/");
    }
    const int status = test_support::run_program_in(
        dir_, PAIR_DEMO_EXE, args + " data file=pair.json");
    check(small, args, status, ": No space left on device");
    for (const auto& entry : fs::directory_iterator(small))
      fs::remove(entry.path());
  }

  // A file system full before the run: every header block fails as it is
  // released, and each file is named, whether the method reports its own
  // failure or lets it pass to the driver.
  const std::string full_cases[] = {
      "sample num_chains=2 output file=small/d.csv diagnostic_file=small/g.csv",
      "sample algorithm=fixed_param num_chains=2 output file=small/d.csv "
      "diagnostic_file=small/g.csv",
      "optimize output file=small/d.csv save_velacli_config=1",
      "variational output file=small/d.csv diagnostic_file=small/g.csv",
      "laplace mode=mode.json output file=small/d.csv "
      "diagnostic_file=small/g.json",
      "pathfinder num_paths=1 output file=small/d.csv",
  };
  for (const std::string& args : full_cases) {
    write_file(small / "filler", std::string(64 * 1024, '0'));
    const int status = test_support::run_program_in(
        dir_, PAIR_DEMO_EXE, args + " data file=pair.json");
    check(small, args, status, ": No space left on device");
    for (const auto& entry : fs::directory_iterator(small))
      fs::remove(entry.path());
  }
}

// Bytes that are no UTF-8 are a valid file name; the configuration file
// stays valid JSON all the same, with U+FFFD in their place.
TEST_F(Outputs, ConfigurationFileIsValidJsonWhateverBytesANameHolds) {
  run_result r = run(
      "diagnose data file=pair.json output file='\xff\xfeo.csv' "
      "save_velacli_config=1");
  ASSERT_EQ(r.status, 0) << r.err;
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(
      read_file(path("\xff\xfeo_config.json")).c_str());
  ASSERT_FALSE(doc.HasParseError()) << doc.GetParseError();
  EXPECT_STREQ(doc["output"]["file"].GetString(),
               "\xef\xbf\xbd\xef\xbf\xbdo.csv");
  EXPECT_STREQ(doc["data"]["file"].GetString(), "pair.json");
}

// Each output holds one descriptor for the run, the one its stream writes
// through and its lock sits on: 30 draws files fit under a limit of 40.
TEST_F(Outputs, EachOutputHoldsOneDescriptor) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  const run_result r = run("sample num_chains=30 num_samples=2 num_warmup=2 "
                           "data file=pair.json output file=o.csv",
                           40);
  EXPECT_EQ(r.status, 0) << r.err;
  for (int i = 1; i <= 30; ++i)
    EXPECT_TRUE(fs::exists(path("o_" + std::to_string(i) + ".csv"))) << i;
}

// Every output is opened before any is emptied: a run that cannot open one
// of them, for whatever reason, says why and leaves the folder as it was,
// its earlier outputs unchanged and no file of its own behind.
TEST_F(Outputs, OutputsThatCannotAllBeOpenedAreLeftAsTheyWere) {
  struct open_case {
    rlim_t descriptor_limit;
    std::string args;
    std::string message;
  };
  const std::string data = " data file=pair.json";
  const open_case cases[] = {
      // 100 draws and 100 diagnostic files need more descriptors than 40.
      {40,
       "sample num_chains=100 num_samples=1 num_warmup=1" + data
           + " output diagnostic_file=d.csv",
       "\": Too many open files"},
      {0, "diagnose" + data + " output diagnostic_file=nodir/d.csv",
       "Can't create output file, \"nodir/d.csv\": No such file or directory"},
      {0, "diagnose" + data + " output diagnostic_file=" + std::string(300, 'd')
               + ".csv",
       ".csv\": File name too long"},
      // The configuration file and the pooled draws of several paths are
      // the last outputs opened.
      {0, "diagnose" + data + " output file=output_1.csv save_velacli_config=1",
       "Can't create output file, \"output_1_config.json\": Is a directory"},
      {0, "pathfinder num_paths=2 save_single_paths=1" + data
               + " output file=pooled.csv",
       "Can't create output file, \"pooled.csv\": Is a directory"},
      // An output that is a link to a missing file: the target the open
      // made goes again; the link stays.
      {0, "diagnose" + data + " output file=link.csv save_velacli_config=1",
       "Can't create output file, \"link_config.json\": Is a directory"},
  };
  for (int i = 1; i <= 100; ++i)
    write_file(path("output_" + std::to_string(i) + ".csv"),
               "# previous run " + std::to_string(i) + "\n");
  write_file(path("pooled_path_1.csv"), "# previous path 1\n");
  fs::create_directory(path("output_1_config.json"));
  fs::create_directory(path("pooled.csv"));
  fs::create_symlink("missing_target.csv", path("link.csv"));
  fs::create_directory(path("link_config.json"));
  const auto before = snapshot();
  for (const open_case& c : cases) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers check an object's type through a pipe of their own;
    // with no descriptor left they report faults that are theirs. The plain
    // build runs this row.
    if (c.descriptor_limit != 0)
      continue;
#endif
    run_result r = run(c.args, c.descriptor_limit);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.args << "\nstderr: " << r.err;
    EXPECT_EQ(changed(before, snapshot()), std::vector<std::string>{})
        << c.args;
  }
  EXPECT_FALSE(fs::exists(path("missing_target.csv")));
  EXPECT_TRUE(fs::is_symlink(path("link.csv")));
}

// Another run's lock (flock) on any output, held here by the test, refuses
// the run before anything is emptied.
TEST_F(Outputs, OutputHeldByAnotherRunIsRefused) {
  struct lock_case {
    std::string args;
    std::string locked;
  };
  const std::string data = " data file=pair.json";
  const lock_case cases[] = {
      {"diagnose" + data + " output file=o.csv", "o.csv"},
      {"diagnose" + data + " output file=o.csv diagnostic_file=d.csv", "d.csv"},
      {"diagnose" + data + " output file=o.csv save_velacli_config=1",
       "o_config.json"},
      {"sample num_chains=2 adapt save_metric=1" + data + " output file=o.csv",
       "o_metric_2.json"},
      {"pathfinder num_paths=2" + data + " output file=o.csv", "o.csv"},
  };
  for (const char* name : {"o.csv", "d.csv", "o_config.json", "o_metric_2.json"})
    write_file(path(name), std::string("# previous ") + name + "\n");
  const auto before = snapshot();
  for (const lock_case& c : cases) {
    const int held = ::open(path(c.locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << c.locked;
    ASSERT_EQ(::flock(held, LOCK_EX), 0) << c.locked;
    run_result r = run(c.args);
    ::close(held);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find("output file \"" + c.locked
                         + "\" is being written by another run"),
              std::string::npos)
        << c.args << "\nstderr: " << r.err;
    EXPECT_EQ(changed(before, snapshot()), std::vector<std::string>{})
        << c.args;
  }
}

// An output that is the file the console goes to would get the console's
// text between or over its lines: refused, before it is emptied. Outputs
// that are no regular file (here a link to /dev/null) may be the console.
TEST_F(Outputs, OutputThatIsTheConsoleIsRefused) {
  struct console_case {
    std::string args;
    std::string redirect;
    int status;
    std::string message;
  };
  const std::string data = "diagnose data file=pair.json output ";
  const console_case cases[] = {
      {data + "file=o.csv", ">> o.csv 2> stderr.txt", 1,
       "output file \"o.csv\" is the file that the standard output goes to"},
      {data + "file=x.csv diagnostic_file=o.csv", "> stdout.txt 2>> o.csv", 1,
       "output file \"o.csv\" is the file that the standard error goes to"},
      {data + "file=null.csv", "> /dev/null 2> stderr.txt", 0, ""},
  };
  fs::create_symlink("/dev/null", path("null.csv"));
  const std::string previous = "# previous run\nlp__\n1\n";
  for (const console_case& c : cases) {
    write_file(path("o.csv"), previous);
    EXPECT_EQ(run_redirected(c.args, c.redirect), c.status) << c.args;
    // The console's text follows the earlier contents; no header of this
    // run is written anywhere.
    const std::string text = read_file(path("o.csv"));
    EXPECT_EQ(text.rfind(previous, 0), 0u) << c.args << ": " << text;
    EXPECT_EQ(text.find("# vela_version_major", previous.size()),
              std::string::npos)
        << c.args;
    const std::string err = read_file(path("stderr.txt")) + text;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    EXPECT_FALSE(fs::exists(path("x.csv"))) << c.args;
    fs::remove(path("stdout.txt"));
    fs::remove(path("stderr.txt"));
  }
}

}  // namespace

#endif
