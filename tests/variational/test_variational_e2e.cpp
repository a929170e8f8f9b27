// End-to-end runs of `pair_demo variational`: the CSV files of both
// families held against the pair model's closed-form posterior, and the
// same bytes from the same seed.

#include "../support/files.hpp"
#include "../support/program_runs.hpp"
#include "pair_fit_checks.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef PAIR_DEMO_EXE

namespace {

namespace fs = std::filesystem;

using test_support::lines_of;
using test_support::read_file;
using test_support::split;

/** The lines of a CSV file that are not comments: names, then values. */
struct csv_table {
  // Stays empty for a file whose column names are in a comment, as in the ELBO trace.
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
};

// A line starting with "lp__" is taken as the header while nothing else has been read. Any other
// line that is neither empty nor a comment must be numeric, as std::stod throws on text. Row
// lengths are not compared, so callers check them.
csv_table read_csv(const fs::path& path) {
  csv_table t;
  for (const std::string& line : lines_of(read_file(path))) {
    if (line.empty() || line[0] == '#')
      continue;
    if (t.names.empty() && t.rows.empty() && line.rfind("lp__", 0) == 0) {
      t.names = split(line);
      continue;
    }
    std::vector<double> row;
    for (const std::string& f : split(line))
      row.push_back(std::stod(f));
    t.rows.push_back(row);
  }
  return t;
}

std::string json_array(const std::vector<double>& v) {
  std::string text = "[";
  // Seventeen significant digits let a double be read back unchanged. The longest such text, like
  // -1.7976931348623157e+308, has 24 characters, so 32 leave room for the terminator.
  char number[32];
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::snprintf(number, sizeof number, "%.17g", v[i]);
    text += (i ? ", " : "") + std::string(number);
  }
  return text + "]";
}

void write_data(const fs::path& path, const svc_test::pair_data& data) {
  // The stream is closed when the function returns, so the data is on its way to the file before
  // the program is started.
  std::ofstream out(path);
  out << "{\"N\": 1, \"D\": " << data.y.size()
      << ", \"y\": " << json_array(data.y)
      << ", \"prior_mean\": " << json_array(data.prior_mean)
      << ", \"prior_std\": " << json_array(data.prior_std)
      << ", \"y_std\": " << json_array(data.y_std) << "}\n";
}

/** A fresh folder per test, removed when the test passes. */
class VariationalE2e : public ::testing::TestWithParam<std::pair<const char*, int>> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterised tests contain slashes, as in "BothFamilies/VariationalE2e". They are
    // replaced so that the name makes one folder and not a nested path.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name)
      if (ch == '/')
        ch = '_';
    dir_ = test_support::fresh_test_dir("velacli_advi_e2e_", name);
  }
  void TearDown() override {
    // After a failure the folder stays, so the CSV files can be inspected.
    if (!HasFailure())
      test_support::remove_test_dir(dir_);
  }

  /** Runs the program in folder sub of the test's folder. */
  int run(const fs::path& sub, const std::string& args) {
    fs::create_directories(dir_ / sub);
    return test_support::run_program_in(dir_ / sub, PAIR_DEMO_EXE, args);
  }

  fs::path dir_;
};

TEST_P(VariationalE2e, FitsThePairPosteriorAndRepeatsItself) {
  const std::string algorithm = GetParam().first;
  const int dim = GetParam().second;
  const svc_test::pair_data data = advi_test::pair_of_dimension(dim);
  const std::string args
      = "variational algorithm=" + algorithm
        + " tol_rel_obj=0.001 data file=pair.json random seed=20261227 "
          "output file=fit.csv diagnostic_file=elbo.csv sig_figs=17";
  // Both runs get the same arguments with relative file names and differ in their working folder
  // alone, so nothing in the command line can make the outputs differ.
  for (const char* sub : {"first", "again"}) {
    // The folder must exist before the data is written; run() would create it too late for that.
    fs::create_directories(dir_ / sub);
    write_data(dir_ / sub / "pair.json", data);
    ASSERT_EQ(run(sub, args), 0) << sub;
  }

  const csv_table fit = read_csv(dir_ / "first" / "fit.csv");
  std::vector<std::string> names{"lp__", "log_p__", "log_g__"};
  for (int d = 1; d <= dim; ++d)
    names.push_back("theta." + std::to_string(d));
  EXPECT_EQ(fit.names, names);
  ASSERT_EQ(fit.rows.size(), 1001u);  // the mean and 1000 draws

  // The trace: a commented header, then iteration, seconds, ELBO.
  const std::vector<std::string> trace_lines
      = lines_of(read_file(dir_ / "first" / "elbo.csv"));
  int headers = 0;
  for (const std::string& line : trace_lines)
    headers += line == "# iter,time_in_seconds,ELBO";
  EXPECT_EQ(headers, 1);
  const csv_table trace = read_csv(dir_ / "first" / "elbo.csv");
  std::vector<double> elbos;
  for (std::size_t k = 0; k < trace.rows.size(); ++k) {
    ASSERT_EQ(trace.rows[k].size(), 3u);
    // Rows come every 100 iterations, starting at 100 and not at 0: k = 0 gives 100, k = 1 gives
    // 200. A skipped or repeated evaluation breaks the sequence.
    EXPECT_EQ(trace.rows[k][0], 100.0 * (k + 1));
    elbos.push_back(trace.rows[k][2]);
  }
  // Values at 17 significant digits read back to the doubles written.
  advi_test::expect_pair_fit(data, fit.rows, elbos, 100, 1e-12);

  // Same seed, same bytes: the start time and the trace's seconds aside.
  auto timeless = [](std::vector<std::string> lines, bool drop_seconds) {
    std::vector<std::string> kept;
    for (std::string& line : lines) {
      if (line.rfind("# start_datetime = ", 0) == 0)
        continue;
      if (drop_seconds && !line.empty() && line[0] != '#') {
        const std::vector<std::string> f = split(line);
        line = f.at(0) + "," + f.at(2);
      }
      kept.push_back(line);
    }
    return kept;
  };
  EXPECT_EQ(timeless(lines_of(read_file(dir_ / "first" / "fit.csv")), false),
            timeless(lines_of(read_file(dir_ / "again" / "fit.csv")), false));
  EXPECT_EQ(timeless(lines_of(read_file(dir_ / "first" / "elbo.csv")), true),
            timeless(lines_of(read_file(dir_ / "again" / "elbo.csv")), true));
}

// Each family runs with a small and a larger dimension. The generator builds names like
// "meanfieldD20", which stay readable in the test list and in the folder name made from it.
INSTANTIATE_TEST_SUITE_P(
    BothFamilies, VariationalE2e,
    ::testing::Values(std::make_pair("meanfield", 2),
                      std::make_pair("meanfield", 20),
                      std::make_pair("fullrank", 2),
                      std::make_pair("fullrank", 20)),
    [](const auto& info) {
      return std::string(info.param.first) + "D"
             + std::to_string(info.param.second);
    });

}  // namespace

#endif
