#ifndef TESTS_SUPPORT_PROGRAM_RUNS_HPP
#define TESTS_SUPPORT_PROGRAM_RUNS_HPP

// What the end-to-end tests share: a fresh folder per test, a run of the
// built program inside it, and the reading of the text files it leaves.
// Each test keeps its own checks; only the plumbing is here.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

/** Exit status and the two streams of one run of the program. */
struct run_result {
  int status;
  std::string out;
  std::string err;
};

/** The text's lines, without their line ends. */
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

/** The comma-separated fields of one CSV line, as written. */
inline std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ','))
    fields.push_back(field);
  return fields;
}

/** The comma-separated fields of one CSV line, read as numbers. */
inline std::vector<double> numbers(const std::string& line) {
  std::vector<double> values;
  for (const std::string& field : split(line))
    values.push_back(std::stod(field));
  return values;
}

/** A sanitizer build reports its leak suppressions on the standard error
    stream at exit; that block is not the program's output. */
inline std::string without_sanitizer_report(const std::string& err) {
  const std::size_t start = err.find(
      "-----------------------------------------------------\nSuppressions "
      "used:");
  return start == std::string::npos ? err : err.substr(0, start);
}

/** An empty folder `name` under `group` + the process id, in the test
    temporary folder. The process id keeps two runs of one test binary at
    once (two build folders) from deleting each other's files. */
inline std::filesystem::path fresh_test_dir(const std::string& group,
                                            const std::string& name) {
  const std::filesystem::path dir
      = std::filesystem::path(::testing::TempDir())
        / (group + std::to_string(getpid())) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

/** Removes the folder, and its group folder once that is empty; a failed
    test calls nothing, so its files stay for a look. */
inline void remove_test_dir(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::error_code ec;
  std::filesystem::remove(dir.parent_path(), ec);  // only once it is empty
}

/** Runs `program args` with `dir` as the working folder, its streams in
    dir/stdout.txt and dir/stderr.txt; `prefix` goes before the program's
    name on the shell line (a `timeout 300 `, say). The exit status, or -1
    when the program did not exit by itself. */
inline int run_program_in(const std::filesystem::path& dir,
                          const std::string& program, const std::string& args,
                          const std::string& prefix = "") {
  const std::string command = "cd '" + dir.string() + "' && " + prefix + "'"
                              + program + "' " + args
                              + " > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace test_support

#endif
