// End-to-end runs of the built program in a fresh folder per test.

#include "tests/support/files.hpp"
#include "tests/support/program_runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef PAIR_DEMO_EXE

namespace {

using test_support::lines_of;
using test_support::read_file;
using test_support::run_result;
using test_support::split;
using test_support::without_sanitizer_report;
using test_support::write_file;

namespace fs = std::filesystem;

// The data of tests/cli/data/pair.json, for the closed form below.
constexpr double y[2] = {1.5, -0.5};
constexpr double prior_mean[2] = {0.0, 1.0};
constexpr double prior_std[2] = {2.0, 0.5};
constexpr double y_std[2] = {1.0, 3.0};

// log p(theta | y) up to a constant, for diagonal covariances:
//   -1/2 sum ((theta - mu) / sigma)^2 - 1/2 sum ((y - theta) / s)^2
double closed_form_lp(const std::vector<double>& theta) {
  double lp = 0;
  for (int k = 0; k < 2; ++k) {
    double a = (theta[k] - prior_mean[k]) / prior_std[k];
    double b = (y[k] - theta[k]) / y_std[k];
    lp -= 0.5 * (a * a + b * b);
  }
  return lp;
}

// d lp / d theta_k = -(theta_k - mu_k) / sigma_k^2 + (y_k - theta_k) / s_k^2
double closed_form_grad(const std::vector<double>& theta, int k) {
  return -(theta[k] - prior_mean[k]) / (prior_std[k] * prior_std[k])
         + (y[k] - theta[k]) / (y_std[k] * y_std[k]);
}

class E2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = test_support::fresh_test_dir(
        "velacli_e2e_",
        std::string(info->test_suite_name()) + "." + info->name());
    fs::copy_file(fs::path(VELA_TEST_DATA_DIR) / "pair.json", dir_ / "pair.json");
  }
  void TearDown() override {
    if (!HasFailure())
      test_support::remove_test_dir(dir_);
  }

  // `prefix` goes before the program on the shell line.
  run_result run(const std::string& args, const std::string& prefix = "") {
    run_result r;
    r.status = test_support::run_program_in(dir_, PAIR_DEMO_EXE, args, prefix);
    r.out = read_file(dir_ / "stdout.txt");
    r.err = without_sanitizer_report(read_file(dir_ / "stderr.txt"));
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return r;
  }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // The header and rows of a CSV output, comment lines skipped.
  std::vector<std::vector<std::string>> csv_rows(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines_of(read_file(path(name))))
      if (!line.empty() && line[0] != '#')
        rows.push_back(split(line));
    return rows;
  }

  void expect_log_prob_rows(const std::string& name,
                            const std::vector<std::vector<double>>& thetas) {
    auto rows = csv_rows(name);
    ASSERT_EQ(rows.size(), thetas.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"lp__", "g_theta.1",
                                                 "g_theta.2"}));
    for (std::size_t r = 0; r < thetas.size(); ++r) {
      ASSERT_EQ(rows[r + 1].size(), 3u);
      EXPECT_NEAR(std::stod(rows[r + 1][0]), closed_form_lp(thetas[r]), 1e-12);
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(std::stod(rows[r + 1][k + 1]),
                    closed_form_grad(thetas[r], k), 1e-12);
    }
  }

  fs::path dir_;
};

TEST_F(E2e, NoArgumentPrintsUsageAndFails) {
  run_result r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(path("output.csv")));
}

TEST_F(E2e, HelpTokensSucceedWithoutCreatingFiles) {
  struct help_case {
    const char* args;
    const char* expected;
  };
  const help_case cases[] = {
      {"help", "Begin by selecting amongst the following inference methods"},
      {"help-all", "num_samples=<int>"},
      {"sample help", "Valid subarguments: num_samples, num_warmup"},
  };
  for (const help_case& c : cases) {
    run_result r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
  }
  EXPECT_FALSE(fs::exists(path("output.csv")));
}

TEST_F(E2e, InfoPrintsVersionAndFlagsOnly) {
  run_result r = run("info");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "vela_version_major = 2\nvela_version_minor = 36\n"
            "vela_version_patch = 0\nVELA_THREADS=false\nVELA_MPI=false\n"
            "VELA_OPENCL=false\nVELA_NO_RANGE_CHECKS=false\n"
            "VELA_CPP_OPTIMS=false\n");
  EXPECT_FALSE(fs::exists(path("output.csv")));
}

TEST_F(E2e, UnknownTokenFailsToParse) {
  run_result r = run("diagnose bogus=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bogus=1 is either mistyped or misplaced."),
            std::string::npos);
  EXPECT_NE(r.err.find("Failed to parse command arguments, cannot run model."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(path("output.csv")));
}

TEST_F(E2e, DiagnoseOnBundledDataWritesGradientTable) {
  fs::copy_file(fs::path(VELA_SOURCE_DIR) / "models/pair_demo/example.json",
                path("example.json"));
  run_result r = run("diagnose data file=example.json random seed=7");
  EXPECT_EQ(r.status, 0) << r.err;
  // The echo of the arguments comes first, then one blank line.
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "method = diagnose");
  EXPECT_NE(r.out.find("\n\n"), std::string::npos);
  EXPECT_NE(r.out.find("TEST GRADIENT MODE"), std::string::npos);

  std::vector<std::string> file = lines_of(read_file(path("output.csv")));
  ASSERT_GT(file.size(), 6u);
  EXPECT_EQ(file[0], "# vela_version_major = 2");
  EXPECT_EQ(file[3], "# model = pair_demo_model");
  EXPECT_EQ(file[4].rfind("# start_datetime = ", 0), 0u);
  EXPECT_EQ(file[5], "# method = diagnose");
  std::size_t header = 0;
  while (header < file.size()
         && file[header].find("param idx") == std::string::npos)
    ++header;
  ASSERT_LT(header, file.size()) << "no gradient table";
  std::stringstream expected;
  expected << "# " << std::setw(10) << "param idx";
  for (const char* title : {"value", "model", "finite diff", "error"})
    expected << std::setw(16) << title;
  EXPECT_EQ(file[header], expected.str());
  // One row per coordinate of theta, each with a difference below the
  // default tolerance (which is why the status is 0).
  std::size_t rows = 0;
  for (std::size_t i = header + 1; i < file.size(); ++i) {
    std::stringstream fields(file[i].substr(1));
    double idx, value, model, finite, error;
    if (!(fields >> idx >> value >> model >> finite >> error))
      break;
    EXPECT_EQ(idx, static_cast<double>(rows));
    EXPECT_LE(std::fabs(error), 1e-6);
    ++rows;
  }
  EXPECT_GT(rows, 0u);
}

TEST_F(E2e, LogProbUnconstrainedMatchesClosedForm) {
  // params_r of dimensions 2 x 2: two points, the rows of the array.
  write_file(path("u.json"), "{\"params_r\": [[0.5, -1.0], [2.0, 0.25]]}");
  run_result r = run(
      "log_prob unconstrained_params=u.json data file=pair.json "
      "output file=lp.csv sig_figs=17");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_log_prob_rows("lp.csv", {{0.5, -1.0}, {2.0, 0.25}});
  std::string text = read_file(path("lp.csv"));
  EXPECT_EQ(text.rfind("# vela_version_major = 2\n", 0), 0u);
}

// R's own statement separator in a data file: the data read are those of
// pair.json, so the log density is the closed form of that data.
TEST_F(E2e, RDumpDataSeparatedBySemicolonsReadsAsR) {
  write_file(path("semi.R"),
             "N <- 2L; D <- 2L;\ny <- c(1.5, -0.5) ; prior_mean <- c(0, 1);"
             "\r\nprior_std <- c(2, 0.5); # scales\ny_std <- c(1, 3);");
  write_file(path("u.json"), "{\"params_r\": [[0.5, -1.0]]}");
  run_result r = run(
      "log_prob unconstrained_params=u.json data file=semi.R "
      "output file=lp.csv sig_figs=17");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_log_prob_rows("lp.csv", {{0.5, -1.0}});
}

TEST_F(E2e, LogProbConstrainedJsonAndCsvMatchClosedForm) {
  write_file(path("c.json"), "{\"theta\": [0.5, -1.0]}");
  run_result r = run(
      "log_prob constrained_params=c.json data file=pair.json "
      "output file=lp_json.csv sig_figs=17");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_log_prob_rows("lp_json.csv", {{0.5, -1.0}});

  // A draws file: sampler columns first, one row per point; jacobian=0
  // changes nothing for an unconstrained parameter.
  write_file(path("draws.csv"),
             "# method = sample (Default)\n"
             "lp__,accept_stat__,theta.1,theta.2\n"
             "0,0.9,0.5,-1\n"
             "0,0.8,2,0.25\n"
             "0,0.7,-3,4\n");
  r = run(
      "log_prob constrained_params=draws.csv jacobian=0 data file=pair.json "
      "output file=lp_csv.csv sig_figs=17");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_log_prob_rows("lp_csv.csv", {{0.5, -1.0}, {2.0, 0.25}, {-3.0, 4.0}});
}

TEST_F(E2e, LogProbDefaultPrecisionHasSixDigits) {
  write_file(path("u.json"), "{\"params_r\": [0.1, 0.2]}");
  run_result r = run("log_prob unconstrained_params=u.json data file=pair.json");
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = csv_rows("output.csv");
  ASSERT_EQ(rows.size(), 2u);
  std::stringstream expected;
  expected << closed_form_lp({0.1, 0.2});
  EXPECT_EQ(rows[1][0], expected.str());
}

TEST_F(E2e, LogProbRefusesABadPointBeforeAnyOutput) {
  write_file(path("u.json"),
             "{\"params_r\": [[0.5, -1.0], [\"NaN\", 0.0], [1.0, 1.0]]}");
  run_result r = run(
      "log_prob unconstrained_params=u.json data file=pair.json "
      "output sig_figs=17");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Parameter values from file \"u.json\", point 2: "
                       "unconstrained value 1 is nan, but must be finite."),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(path("output.csv")));
}

TEST_F(E2e, GenerateQuantitiesRefusesBeforeAnyOutput) {
  write_file(path("fit.csv"),
             "# method = sample (Default)\n"
             "lp__,accept_stat__,theta.1,theta.2\n"
             "0,0.9,0.5,-1\n");
  // A draws file without any draw: the empty-draws check comes first.
  write_file(path("empty.csv"), "lp__,accept_stat__,theta.1,theta.2\n");
  const std::string previous = "# previous run\n";
  const std::pair<const char*, const char*> cases[] = {
      {"fit.csv", "Model doesn't generate any quantities of interest."},
      {"empty.csv", "Empty set of draws from fitted model."},
  };
  for (const auto& c : cases) {
    write_file(path("gq.csv"), previous);
    run_result r = run(std::string("generate_quantities fitted_params=")
                       + c.first + " data file=pair.json output file=gq.csv");
    EXPECT_EQ(r.status, 1) << c.first;
    EXPECT_NE(r.err.find(c.second), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("gq.csv")), previous) << c.first;
  }
}

TEST_F(E2e, FailingGradientTestSaysHowManyCoordinatesFailed) {
  run_result r = run("diagnose test=gradient error=1e-30 data file=pair.json");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Gradient test failed: 2 of 2 coordinates differ from "
                       "their finite-difference estimate by more than the "
                       "error bound 1e-30."),
            std::string::npos)
      << r.err;
}

// Every output whose writing fails says which file and why, once: at once
// where the failure stops the run or the method, and in the driver's
// closing line where the run goes on to its end; the run fails. A full
// device is a link to /dev/full (a write there fails with ENOSPC); a file
// that stops growing in the middle of the run is the shell's file size
// limit, whose signal the program ignores so that the write fails with
// EFBIG instead.
TEST_F(E2e, FailedWriteNamesTheFileAndTheReason) {
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  const std::string short_sample = "sample num_warmup=20 num_samples=20 ";
  const std::string data = "data file=pair.json ";
  const std::string full = ": No space left on device";
  const std::string incomplete = "; its contents are incomplete.\n";
  struct failure_case {
    std::string full_device;  // the output linked to /dev/full, if any
    std::string limit;        // shell commands before the run
    std::string args;
    std::string err;
  };
  const failure_case cases[] = {
      // The header block fails: the run ends there.
      {"d.csv", "", short_sample + data + "output file=d.csv",
       "Error writing output file \"d.csv\"" + full + "\n"},
      {"g.csv", "",
       short_sample + data + "output file=o.csv diagnostic_file=g.csv",
       "Error writing output file \"g.csv\"" + full + "\n"},
      // Buffered JSON text fails when the driver flushes it at the end.
      {"o_config.json", "",
       "log_prob unconstrained_params=u.json data file=pair.json "
       "output file=o.csv save_velacli_config=1",
       "Error writing output file \"o_config.json\"" + full + incomplete},
      {"o_metric.json", "",
       short_sample + "adapt save_metric=1 " + data + "output file=o.csv",
       "Error writing output file \"o_metric.json\"" + full + incomplete},
      {"l.json", "",
       "laplace mode=m.json data file=pair.json output file=o.csv "
       "diagnostic_file=l.json",
       "Error writing output file \"l.json\"" + full + incomplete},
      // A diagnostic row fails in the middle of sampling: the sampler says
      // so, and the driver does not say it again.
      {"", "ulimit -f 64; ",
       "sample num_samples=3000 data file=pair.json output file=o.csv "
       "diagnostic_file=g.csv",
       "Error writing output file \"g.csv\": File too large\n"},
  };
  write_file(path("u.json"), "{\"params_r\": [0.5, -1.0]}");
  write_file(path("m.json"), "{\"theta\": [0.5, -1.0]}");
  for (const failure_case& c : cases) {
    if (!c.full_device.empty())
      fs::create_symlink("/dev/full", path(c.full_device));
    const run_result r = run(c.args, c.limit);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    if (!c.full_device.empty())
      fs::remove(path(c.full_device));
  }
}

// A run whose start fails (no initial values with a finite density and
// gradient, from a file or a radius; a metric with which no step size can
// be found) has nothing of its own to write: every earlier output, draws
// and diagnostics of several chains, is byte-identical afterwards and no
// file is made. The search's messages stay, and a last line says where the
// initial values came from.
TEST_F(E2e, FailedStartLeavesEveryEarlierOutputAsItWas) {
  const std::string outputs
      = " data file=pair.json output file=d.csv diagnostic_file=g.csv";
  const std::string sample = "sample num_warmup=50 num_samples=50 ";
  const std::string finite
      = "Initial values from file \"big.json\": every value is finite, but "
        "the log density or its gradient is not finite there.";
  const std::string radius
      = "Initial values drawn uniformly from (-1e+200, 1e+200) on the "
        "unconstrained scale (init=1e200): the log density or its gradient "
        "was not finite at any of them.";
  struct start_case {
    std::string method;
    std::string init;
    std::string search;  // the search's own message, kept
    std::string last;    // the line that names the start
  };
  const std::string user = "User-specified initialization failed.";
  const std::string drawn = "Initialization between (-1e+200, 1e+200) failed";
  const start_case cases[] = {
      {sample + "num_chains=4", "init=inf.json", user,
       "Initial values from file \"inf.json\": unconstrained value 1 is inf, "
       "but must be finite."},
      {sample + "num_chains=4", "init=neginf.json", user,
       "Initial values from file \"neginf.json\": unconstrained value 2 is "
       "-inf, but must be finite."},
      {sample + "num_chains=4", "init=big.json", user, finite},
      {sample + "num_chains=4", "init=1e200", drawn, radius},
      {sample + "algorithm=fixed_param", "init=inf.json", user,
       "Initial values from file \"inf.json\": unconstrained value 1 is inf, "
       "but must be finite."},
      {"optimize", "init=big.json", user, finite},
      {"optimize algorithm=newton", "init=1e200", drawn, radius},
      {"variational", "init=big.json", user, finite},
      {"variational algorithm=fullrank", "init=1e200", drawn, radius},
      {"pathfinder", "init=big.json", user, finite},
      {"pathfinder num_paths=1", "init=1e200", drawn, radius},
      {"diagnose", "init=big.json", user, finite},
      // A metric that leaves no step size to be found.
      {sample + "num_chains=2 algorithm=hmc metric_file=tiny_metric.json", "",
       "Exception initializing step size.", ""},
  };
  write_file(path("inf.json"), "{\"theta\": [Infinity, 0]}");
  write_file(path("neginf.json"), "{\"theta\": [0, -Infinity]}");
  write_file(path("big.json"), "{\"theta\": [1e308, 0]}");
  write_file(path("tiny_metric.json"), "{\"inv_metric\": [1e-300, 1e-300]}");
  for (const start_case& c : cases) {
    // The outputs of an earlier run that succeeded, under the same names.
    const std::string args = c.method + outputs;
    ASSERT_EQ(run(c.method.find("metric_file") == std::string::npos
                      ? args
                      : sample + "num_chains=2" + outputs)
                  .status,
              0)
        << args;
    const auto before = test_support::folder_snapshot(dir_);
    const run_result r = run(args + " " + c.init);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find(c.search), std::string::npos) << args << r.err;
    if (!c.last.empty()) {
      EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
                c.last + "\n")
          << args;
    }
    EXPECT_EQ(test_support::folder_snapshot(dir_), before) << args;
  }
}

// An output name that ends an input's name without being the same file is
// no conflict.
TEST_F(E2e, OutputNamedAsTheTailOfAnInputRuns) {
  write_file(path("mydraws.csv"),
             "lp__,accept_stat__,theta.1,theta.2\n0,0.9,0.5,-1\n");
  run_result r = run(
      "log_prob constrained_params=mydraws.csv data file=pair.json "
      "output file=draws.csv sig_figs=17");
  EXPECT_EQ(r.status, 0) << r.err;
  expect_log_prob_rows("draws.csv", {{0.5, -1.0}});
}

// Every driver error ends with its message and status 1, and leaves every
// existing file as it was: the checks and the input files come before any
// output file is created.
TEST_F(E2e, DriverErrorsLeaveExistingFilesUntouched) {
  struct error_case {
    std::string args;
    std::string message;
  };
  const std::string radius
      = ": a radius must be at least 0 and at most 8.988465674311579e+307, "
        "half the largest finite number, so that the width of (-radius, "
        "radius) is finite.\n";
  const error_case cases[] = {
      {"diagnose data file=missing.json",
       "Can't open specified file, \"missing.json\""},
      {"diagnose data file=pair.json init=missing_inits.json",
       "Can't open specified file, \"missing_inits.json\""},
      // A name that merely begins like a number is a file name.
      {"diagnose data file=pair.json init=2024_inits.json",
       "Can't open specified file, \"2024_inits.json\""},
      // 1e308 is finite, but the width 2e308 of its interval is not.
      {"diagnose data file=pair.json init=-1", "Invalid init value -1" + radius},
      {"diagnose data file=pair.json init=inf", "Invalid init value inf" + radius},
      {"diagnose data file=pair.json init=nan", "Invalid init value nan" + radius},
      {"diagnose data file=pair.json init=1e308",
       "Invalid init value 1e308" + radius},
      {"diagnose data file=pair.json init=8.98846567431158e307",
       "Invalid init value 8.98846567431158e307" + radius},
      // An output that cannot be created fails the run before the ones
      // that could be created are emptied.
      {"diagnose data file=pair.json output diagnostic_file=nodir/d.csv",
       "Can't create output file, \"nodir/d.csv\""},
      {"diagnose data file=pair.json output file=out.csv "
       "diagnostic_file=nodir/d.csv",
       "Can't create output file, \"nodir/d.csv\""},
      {"diagnose data file=pair.json output file=out/",
       "Ill-formed output filename out/"},
      {"diagnose data file=pair.json output diagnostic_file=..",
       "Ill-formed output filename .."},
      {"sample num_chains=2 algorithm=hmc engine=static data file=pair.json",
       "Argument 'num_chains' is unavailable for the 'static' HMC engine."},
      {"sample adapt engaged=0 save_metric=1 num_chains=2 data file=pair.json",
       "Saving the adapted metric (save_metric=1) can only be enabled when "
       "adaptation is engaged (adapt engaged=1)"},
      {"sample num_warmup=0 data file=pair.json",
       "The number of warmup samples (num_warmup) must be greater than zero "
       "if adaptation is enabled."},
      {"sample num_chains=2 algorithm=hmc metric=unit_e metric_file=nometric.json "
       "data file=pair.json",
       "Can't open either of specified files,"},
      {"laplace data file=pair.json",
       "Missing mode argument, cannot get laplace sample without parameter "
       "estimates theta-hat"},
      {"laplace mode=mode.R data file=pair.json",
       "Mode file must be CSV or JSON, found mode.R"},
      {"generate_quantities data file=pair.json",
       "Missing fitted_params argument, cannot run generate_quantities "
       "without fitted sample."},
      {"generate_quantities fitted_params=draws.txt data file=pair.json",
       "Fitted params file must be a CSV file."},
      {"log_prob data file=pair.json",
       "No input parameter files provided, cannot calculate log probability "
       "density."},
      {"log_prob unconstrained_params=u.json constrained_params=c.json "
       "data file=pair.json",
       "Cannot specify both input files of both constrained and "
       "unconstrained parameter values."},
      {"log_prob unconstrained_params=scalar.json data file=pair.json",
       "params_r is a scalar"},
      {"log_prob constrained_params=short.csv data file=pair.json",
       "Error: expected 4 columns, but found 3 instead for row 1 (file "
       "\"short.csv\", line 2)"},
      {"laplace mode=output.csv data file=pair.json",
       "Filename conflict, mode file output.csv and output file names are "
       "identical, must be different."},
      {"log_prob constrained_params=./output.csv data file=pair.json",
       "Filename conflict, constrained_params file ./output.csv and output "
       "file names are identical, must be different."},
      // Inputs that are outputs under another name are refused too.
      {"diagnose data file=pair.json output file=sub/../pair.json",
       "Filename conflict, data file pair.json"},
      {"diagnose data file=pair.json init=inits.json output file=inits.json",
       "Filename conflict, init file inits.json"},
      {"diagnose data file=pair.json output file=out.csv diagnostic_file=pair.json",
       "Filename conflict, data file pair.json"},
      {"log_prob unconstrained_params=u.json data file=pair.json "
       "output file=link.csv",
       "Filename conflict, unconstrained_params file u.json"},
      // Two outputs of one run may not be one file either.
      {"diagnose data file=pair.json output diagnostic_file=./output.csv",
       "Filename conflict, diagnostic_file file ./output.csv"},
      // Several chains: the per-chain files read are checked, not only the
      // given name.
      // This model has no generated quantities: generate_quantities is
      // refused as soon as its per-chain inputs are read, before its output
      // names are compared with them.
      {"generate_quantities num_chains=2 fitted_params=fit.csv "
       "data file=pair.json output file=fit",
       "Model doesn't generate any quantities of interest."},
      {"sample num_chains=2 init=in.json data file=pair.json "
       "output file=in.json",
       "Filename conflict, init file in_1.json"},
      // Input that is misread nowhere: text after an R dump's readable
      // part (a ";" that ends no statement too), a JSON file read as R
      // dump, a member the model does not use.
      {"diagnose data file=bad.R",
       "R dump file \"bad.R\", line 3: expected an assignment name <- "
       "value, found \"x = 1\""},
      {"diagnose data file=semi.R",
       "R dump file \"semi.R\", line 2: expected an assignment name <- "
       "value, found \"; D <- 2\""},
      {"diagnose data file=pairjson.txt",
       "R dump file \"pairjson.txt\", line 1: expected an assignment name "
       "<- value, found \"{\""},
      {"diagnose data file=junk.json", "Variable junk, ill-formed array."},
      // Strings: a metric file is read for its inv_metric alone, data and
      // initial values for every member.
      {"diagnose data file=text.json",
       "Variable: metric_type, error: string values not allowed."},
      {"diagnose data file=pair.json init=textinit.json",
       "Variable: note, error: string values not allowed."},
      {"sample adapt engaged=0 algorithm=hmc metric_file=textmetric.json "
       "data file=pair.json",
       "Variable: inv_metric, error: string values not allowed."},
      // A folder where a file is expected.
      {"diagnose data file=sub", "Can't open specified file, \"sub\": it is "
                                 "a directory"},
      {"diagnose data file=pair.json init=sub.json",
       "Can't open specified file, \"sub.json\": it is a directory"},
      {"log_prob constrained_params=sub.json data file=pair.json",
       "Can't open specified file, \"sub.json\": it is a directory"},
      {"log_prob unconstrained_params=u3d.json data file=pair.json",
       "params_r has 3 dimensions; it must be a vector or an array of "
       "vectors."},
      {"log_prob constrained_params=nodraws.csv data file=pair.json",
       "No draws in constrained parameters file \"nodraws.csv\", nothing "
       "to evaluate."},
      {"log_prob constrained_params=junk.csv data file=pair.json",
       "Error reading draws, file \"junk.csv\", line 3, column 3: "
       "\"0.2junk\" is not a number"},
      {"generate_quantities fitted_params=fit_1.csv data file=pair.json",
       "Model doesn't generate any quantities of interest."},
      {"diagnose data file=pair.json output file=",
       "Ill-formed output filename, the name is empty"},
      // Two spellings of one output not yet created.
      {"diagnose data file=pair.json output file=o.csv diagnostic_file="
           + path("o.csv").string(),
       "Filename conflict, diagnostic_file file " + path("o.csv").string()},
      // Data the model refuses: a scale whose square is subnormal.
      {"diagnose data file=tiny_scale.json",
       "prior_std[2] is 1e-160, but must be a scale whose square is a finite "
       "normal double"},
  };

  const std::string previous = "# previous run\nlp__,theta.1\n1,2\n";
  write_file(path("u.json"), "{\"params_r\": [0.1, 0.2]}");
  write_file(path("c.json"), "{\"theta\": [0.1, 0.2]}");
  write_file(path("mode.json"), "{\"theta\": [0.1, 0.2]}");
  write_file(path("mode.R"), "theta <- c(0.1, 0.2)\n");
  write_file(path("draws.txt"), previous);
  write_file(path("scalar.json"), "{\"params_r\": 0.5}");
  write_file(path("tiny_scale.json"),
             "{\"N\": 2, \"D\": 2, \"y\": [1, 2], \"prior_mean\": [0, 0], "
             "\"prior_std\": [1, 1e-160], \"y_std\": [1, 1]}");
  write_file(path("inits.json"), "{\"theta\": [0.1, 0.2]}");
  write_file(path("in_1.json"), "{\"theta\": [0.1, 0.2]}");
  write_file(path("in_2.json"), "{\"theta\": [0.1, 0.2]}");
  const std::string fit
      = "lp__,accept_stat__,theta.1,theta.2\n0,0.9,0.5,-1\n";
  write_file(path("fit_1.csv"), fit);
  write_file(path("fit_2.csv"), fit);
  // The draw lines stop before the last parameter column.
  write_file(path("short.csv"), "lp__,accept_stat__,theta.1,theta.2\n0,1,2\n");
  fs::create_hard_link(path("u.json"), path("link.csv"));
  fs::create_directory(path("sub"));
  fs::create_directory(path("sub.json"));
  write_file(path("bad.R"), "N <- 2\nD <- 2\nx = 1\ny <- c(1.5, -0.5)\n");
  write_file(path("semi.R"), "N <- 2;\n; D <- 2\n");
  fs::copy_file(path("pair.json"), path("pairjson.txt"));
  std::string junk = read_file(path("pair.json"));
  junk.insert(junk.find('{') + 1, "\"junk\": [{}],");
  write_file(path("junk.json"), junk);
  std::string text = read_file(path("pair.json"));
  text.insert(text.find('{') + 1, "\"metric_type\": \"diag_e\",");
  write_file(path("text.json"), text);
  write_file(path("textinit.json"), "{\"theta\": [0.1, 0.2], \"note\": \"x\"}");
  write_file(path("textmetric.json"),
             "{\"metric_type\": \"diag_e\", \"inv_metric\": [1, \"x\"]}");
  write_file(path("u3d.json"), "{\"params_r\": [[[0.1, 0.2]], [[0.3, 0.4]]]}");
  write_file(path("nodraws.csv"), "lp__,accept_stat__,theta.1,theta.2\n");
  write_file(path("junk.csv"), "lp__,accept_stat__,theta.1,theta.2\n"
                               "0,0.9,0.5,-1\n0,0.9,0.2junk,-1\n");

  const std::vector<std::string> kept = {
      "output.csv", "pair.json", "inits.json", "in_1.json",
      "fit_1.csv",  "u.json",    "short.csv"};
  for (const error_case& c : cases) {
    write_file(path("output.csv"), previous);
    std::vector<std::string> before;
    for (const std::string& name : kept)
      before.push_back(read_file(path(name)));

    run_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.args << "\nstderr: " << r.err;
    for (std::size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(read_file(path(kept[i])), before[i])
          << c.args << " changed " << kept[i];
    for (const char* created : {"out.csv", "output_1.csv", "output_2.csv",
                                "fit.csv", "output_config.json", ".csv",
                                "o.csv"})
      EXPECT_FALSE(fs::exists(path(created))) << c.args << " made " << created;
  }
}

// A refused sample run shows its refusal at its point in the run: several
// static chains before the output names are checked and the argument tree
// is printed, a saved metric without adaptation after the tree and the
// data, before the initial values. The first refusal is the only text on
// the error stream.
TEST_F(E2e, SampleRefusalsComeAtTheirPointInTheRun) {
  struct order_case {
    std::string args;
    std::string message;
    bool tree_printed;
  };
  const std::string static_chains
      = "sample num_chains=2 algorithm=hmc engine=static ";
  const std::string unadapted_metric = "sample adapt engaged=0 save_metric=1 ";
  const std::string unavailable
      = "Argument 'num_chains' is unavailable for the 'static' HMC engine.";
  const std::string unsaved
      = "Saving the adapted metric (save_metric=1) can only be enabled when "
        "adaptation is engaged (adapt engaged=1)";
  const order_case cases[] = {
      {static_chains + "data file=pair.json", unavailable, false},
      {static_chains + "data file=missing.json output file=out/", unavailable,
       false},
      {unadapted_metric + "data file=pair.json init=missing.json", unsaved,
       true},
      {unadapted_metric + "data file=missing.json",
       "Can't open specified file, \"missing.json\"", true},
      {unadapted_metric + "data file=pair.json output file=out/",
       "Ill-formed output filename out/", false},
  };
  for (const order_case& c : cases) {
    const run_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << "\nstderr: " << r.err;
    if (c.tree_printed) {
      EXPECT_EQ(r.out.rfind("method = sample", 0), 0u) << c.args;
    } else {
      EXPECT_EQ(r.out, "") << c.args;
    }
  }
}

TEST_F(E2e, DataThatIsNotFiniteIsRefusedBeforeAnyOutput) {
  // A y or prior_mean that is not finite would fail every evaluation or
  // make it NaN: the model refuses it when it is built, at the variable's
  // declaration, before any method has opened its files.
  struct data_case {
    std::string y, prior_mean, message;
  };
  const std::string y_at = " (in 'pair_demo.vela', line 4, column 4 to column 16)";
  const std::string mean_at
      = " (in 'pair_demo.vela', line 5, column 4 to column 25)";
  const std::string prefix
      = "Exception: pair_demo_model_namespace::pair_demo_model: ";
  const data_case cases[] = {
      {"[Infinity, 0.5, 2]", "[0, 0, 0]", "y[1] is inf, but must be finite!" + y_at},
      {"[1, -Infinity, 2]", "[0, 0, 0]", "y[2] is -inf, but must be finite!" + y_at},
      {"[1, 0.5, NaN]", "[0, 0, 0]", "y[3] is nan, but must be finite!" + y_at},
      {"[1, NaN, Infinity]", "[0, 0, 0]", "y[2] is nan, but must be finite!" + y_at},
      {"[1, 0.5, 2]", "[NaN, 0, 0]",
       "prior_mean[1] is nan, but must be finite!" + mean_at},
      {"[1, 0.5, 2]", "[0, Infinity, 0]",
       "prior_mean[2] is inf, but must be finite!" + mean_at},
      {"[1, 0.5, 2]", "[0, 0, -Infinity]",
       "prior_mean[3] is -inf, but must be finite!" + mean_at},
      // y is read and checked first.
      {"[1, 0.5, -Infinity]", "[NaN, 0, 0]",
       "y[3] is -inf, but must be finite!" + y_at},
  };
  const std::string methods[] = {
      "sample num_warmup=20 num_samples=20", "optimize algorithm=bfgs",
      "variational", "pathfinder", "diagnose",
      "log_prob unconstrained_params=u.json"};
  write_file(path("u.json"), "{\"params_r\": [0.1, 0.2, 0.3]}");
  const std::string previous = "# previous run\nlp__,theta.1\n1,2\n";
  for (const data_case& c : cases) {
    write_file(path("bad.json"),
               "{\"N\": 3, \"D\": 3, \"y\": " + c.y + ", \"prior_mean\": "
                   + c.prior_mean
                   + ", \"prior_std\": [1, 2, 0.5], \"y_std\": [1, 1, 3]}");
    for (const std::string& method : methods) {
      const std::string args = method + " data file=bad.json output "
                               "diagnostic_file=d.csv refresh=0";
      write_file(path("output.csv"), previous);
      write_file(path("d.csv"), previous);
      const run_result r = run(args);
      EXPECT_EQ(r.status, 1) << args;
      EXPECT_EQ(r.err, prefix + c.message + "\n") << args;
      EXPECT_EQ(read_file(path("output.csv")), previous) << args;
      EXPECT_EQ(read_file(path("d.csv")), previous) << args;
    }
  }
}

TEST_F(E2e, InputsTheRunWouldRefuseLeaveEarlierOutputsUntouched) {
  // Faults in the data, the initial values, the metric or the mode that
  // the run's services would find only once its outputs exist: each must
  // end the run before it empties an earlier run's files, with the text
  // the services give.
  struct refused_case {
    std::string args;
    std::string err;
  };
  const std::string unreadable_metric
      = "Cannot get inverse Euclidean metric from input file.\n"
        "Caught exception: \n"
        "mismatch in dimension declared and found in context; processing "
        "stage=read diag inv metric; variable name=inv_metric; position=0; "
        "dims declared=(2); dims found=(3)\n"
        "Initialization failure\n";
  const std::string bad_metric
      = "Inverse Euclidean metric not positive definite.\n"
        "Initialization failure\n";
  const std::string wrong_size_init
      = "Unrecoverable error evaluating the log probability at the initial "
        "value.\n"
        "Exception: mismatch in dimension declared and found in context; "
        "processing stage=parameter initialization; variable name=theta; "
        "position=0; dims declared=(2); dims found=(3) (in 'pair_demo.vela', "
        "line 18, column 4 to column 20)\n";
  const std::string nan_init
      = "Initial values from file \"nan_init.json\": unconstrained value 2 "
        "is nan, but must be a number.\n";
  const std::string no_parameters
      = "Model pair_demo_model has no parameters, nothing to estimate.\n\n";
  const std::string diag = "algorithm=hmc metric=diag_e metric_file=";
  const std::string dense = "algorithm=hmc metric=dense_e metric_file=";
  const refused_case cases[] = {
      {"sample " + diag + "m3.json", unreadable_metric},
      {"sample num_chains=2 " + diag + "m3.json", unreadable_metric},
      {"sample " + diag + "negative.json", bad_metric},
      // Per-chain files: only the second chain's metric is at fault.
      {"sample num_chains=2 " + diag + "pm.json", bad_metric},
      {"sample " + dense + "asymmetric.json", bad_metric},
      {"sample algorithm=hmc engine=static metric=dense_e "
       "metric_file=asymmetric.json",
       bad_metric},
      {"sample num_chains=2 " + dense + "indefinite.json", bad_metric},
      {"sample " + dense + "negative.json",
       "Cannot get inverse metric from input file.\nCaught exception: \n"
       "mismatch in number dimensions declared and found in context; "
       "processing stage=read dense inv metric; variable name=inv_metric; "
       "dims declared=(2,2); dims found=(2)\nInitialization failure\n"},
      {"sample init=i3.json", wrong_size_init},
      {"sample num_chains=2 init=in.json", wrong_size_init},
      {"optimize init=i3.json", wrong_size_init},
      {"sample init=nan_init.json", nan_init},
      {"sample algorithm=fixed_param num_chains=2 init=nan_init.json",
       nan_init},
      {"optimize algorithm=newton init=nan_init.json", nan_init},
      {"variational init=nan_init.json", nan_init},
      {"diagnose init=nan_init.json", nan_init},
      {"pathfinder num_paths=1 init=i3.json", wrong_size_init},
      {"pathfinder init=nan_init.json", nan_init},
      {"sample data file=d0.json", no_parameters},
      {"sample num_chains=2 data file=d0.json", no_parameters},
      {"sample algorithm=fixed_param data file=d0.json", no_parameters},
      {"optimize data file=d0.json", no_parameters},
      {"variational algorithm=fullrank data file=d0.json", no_parameters},
      {"diagnose data file=d0.json", no_parameters},
      {"laplace mode=empty_mode.json data file=d0.json", no_parameters},
      {"laplace mode=nan_mode.json",
       "Mode from file \"nan_mode.json\": unconstrained value 1 is nan, but "
       "must be finite.\n"},
      {"laplace mode=inf_mode.csv",
       "Mode from file \"inf_mode.csv\": unconstrained value 2 is inf, but "
       "must be finite.\n"},
      {"laplace mode=mode.json draws=0",
       "Number of draws must be > 0; found draws = 0\n"},
  };

  write_file(path("m3.json"), "{\"inv_metric\": [1, 2, 3]}");
  write_file(path("negative.json"), "{\"inv_metric\": [1, -2]}");
  write_file(path("pm_1.json"), "{\"inv_metric\": [1, 2]}");
  write_file(path("pm_2.json"), "{\"inv_metric\": [1, 0]}");
  write_file(path("asymmetric.json"),
             "{\"inv_metric\": [[1, 0.5], [0.4, 1]]}");
  write_file(path("indefinite.json"), "{\"inv_metric\": [[1, 2], [2, 1]]}");
  write_file(path("i3.json"), "{\"theta\": [0.1, 0.2, 0.3]}");
  write_file(path("in_1.json"), "{\"theta\": [0.1, 0.2]}");
  write_file(path("in_2.json"), "{\"theta\": [0.1, 0.2, 0.3]}");
  write_file(path("nan_init.json"), "{\"theta\": [0.1, NaN]}");
  write_file(path("d0.json"), "{\"N\": 0, \"D\": 0, \"y\": [], "
                              "\"prior_mean\": [], \"prior_std\": [], "
                              "\"y_std\": []}");
  write_file(path("empty_mode.json"), "{\"theta\": []}");
  write_file(path("nan_mode.json"), "{\"theta\": [NaN, 0.2]}");
  write_file(path("inf_mode.csv"),
             "# method = optimize\nlp__,theta.1,theta.2\n0,0.1,inf\n");
  write_file(path("mode.json"), "{\"theta\": [0.1, 0.2]}");

  // The earlier outputs: draws and diagnostics of one chain and of two,
  // and a Laplace diagnostic file of known bytes.
  const std::string earlier_run
      = " num_warmup=20 num_samples=20 data file=pair.json "
        "output diagnostic_file=d.csv refresh=0";
  ASSERT_EQ(run("sample" + earlier_run).status, 0);
  ASSERT_EQ(run("sample num_chains=2" + earlier_run).status, 0);
  write_file(path("d.json"), "{\"earlier\": true}\n");
  const std::vector<std::string> earlier
      = {"output.csv",   "d.csv",   "output_1.csv", "output_2.csv",
         "d_1.csv",      "d_2.csv", "d.json"};
  std::vector<std::string> before;
  for (const std::string& name : earlier)
    before.push_back(read_file(path(name)));

  for (const refused_case& c : cases) {
    // Each row starts from the earlier files, whatever a failed row did.
    for (std::size_t i = 0; i < earlier.size(); ++i)
      write_file(path(earlier[i]), before[i]);
    std::string args = c.args;
    if (args.find(" data file=") == std::string::npos)
      args += " data file=pair.json";
    run_result r = run(args + " output diagnostic_file=d.csv");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err, c.err) << args;
    for (std::size_t i = 0; i < earlier.size(); ++i)
      EXPECT_EQ(read_file(path(earlier[i])), before[i])
          << args << " changed " << earlier[i];
  }
}

// A draws, parameter or mode file whose last row has no line end was cut
// (the program ends every row it writes with one): it is refused with its
// file and line before any output is made, whatever the cut row reads as.
TEST_F(E2e, CutInputFilesAreRefusedBeforeAnyOutput) {
  struct cut_case {
    std::string args;
    std::string message;
    int status;
  };
  const std::string torn
      = ": the file ends inside a row (the line has no line end)";
  const std::string fit = "lp__,accept_stat__,theta.1,theta.2\n0,0.9,0.5,-1\n";
  const std::string mode = "# method = optimize\nlp__,theta.1,theta.2\n";
  write_file(path("fit.csv"), fit + "0,0.9,0.99562,1.16541\n");
  write_file(path("cut.csv"), fit + "0,0.9,0.99562,1.1");
  write_file(path("cut_header.csv"), "lp__,accept_stat__,theta.1,theta.2");
  write_file(path("comment_end.csv"), fit + "# Elapsed Time");
  write_file(path("mode.csv"), mode + "0,0.99562,1.16541\n");
  write_file(path("cut_mode.csv"), mode + "0,0.99562,1.1");
  write_file(path("mode_comment_end.csv"), mode + "0,0.99562,1.16541\n#");
  const cut_case cases[] = {
      {"log_prob constrained_params=cut.csv",
       "Error reading draws, file \"cut.csv\", line 3" + torn, 1},
      {"generate_quantities fitted_params=cut.csv",
       "Error reading draws, file \"cut.csv\", line 3" + torn, 1},
      {"log_prob constrained_params=cut_header.csv",
       "Error reading column names, file \"cut_header.csv\", line 1" + torn,
       1},
      {"laplace mode=cut_mode.csv",
       "Error reading mode, file \"cut_mode.csv\", line 3" + torn, 1},
      // A last comment line without a line end is no cut row.
      {"log_prob constrained_params=comment_end.csv", "", 0},
      {"laplace mode=mode_comment_end.csv", "", 0},
      {"log_prob constrained_params=fit.csv", "", 0},
  };
  const std::string previous = "# previous run\nlp__,theta.1\n1,2\n";
  for (const cut_case& c : cases) {
    write_file(path("output.csv"), previous);
    run_result r = run(c.args + " data file=pair.json");
    EXPECT_EQ(r.status, c.status) << c.args << "\nstderr: " << r.err;
    if (c.status == 0)
      continue;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.args << "\nstderr: " << r.err;
    EXPECT_EQ(read_file(path("output.csv")), previous) << c.args;
  }
}

// Errors that say what failed. Running out of memory is provoked with a
// lowered limit on the program's address space (the shell's ulimit -v, in
// KiB) and a model of D = 10000, whose dense matrices (800 MB each) cannot
// be had under it; the address-space limit cannot be used with the address
// sanitizer, which reserves terabytes of it.
TEST_F(E2e, ErrorsSayWhatFailed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits do not combine with the sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "address-space limits do not combine with the sanitizer";
#endif
#endif
  struct message_case {
    std::string args;
    long limit_kib;  // 0: no limit
    std::string message;
    int status;
  };
  const std::string oom = "Out of memory: the ";
  const std::string big = " data file=d10000.json output refresh=0";
  const message_case cases[] = {
      // No metric file: the unit dense metric itself is the first to fail.
      {"sample algorithm=hmc metric=dense_e" + big, 400000,
       oom + "sample method could not allocate what it needs for D = 10000.",
       1},
      {"sample num_chains=2 algorithm=hmc metric=dense_e" + big, 400000,
       oom + "sample method could not allocate what it needs for D = 10000.",
       1},
      {"optimize algorithm=newton" + big, 400000,
       oom + "optimize method could not allocate what it needs for D = 10000.",
       1},
      {"laplace mode=m10000.json" + big, 400000,
       oom + "laplace method could not allocate what it needs for D = 10000.",
       1},
      {"variational algorithm=fullrank" + big, 400000,
       oom
           + "variational method could not allocate what it needs for D = "
             "10000.",
       1},
      {"pathfinder" + big, 100000,
       oom
           + "pathfinder method could not allocate what it needs for D = "
             "10000.",
       1},
      {"diagnose data file=nul.json", 0,
       "Error in JSON parsing \nat offset 14: \nThe document holds a NUL "
       "byte.\n",
       1},
      {"laplace mode=no_row.csv data file=pair.json", 0,
       "CSV file \"no_row.csv\" holds no row of values, so it gives no "
       "mode.\n",
       1},
  };
  {
    const int d = 10000;
    std::ostringstream data, mode;
    data << "{\"N\": " << d << ", \"D\": " << d;
    for (const char* name : {"y", "prior_mean", "prior_std", "y_std"}) {
      data << ", \"" << name << "\": [1";
      for (int i = 1; i < d; ++i)
        data << ", 1";
      data << "]";
    }
    data << "}";
    mode << "{\"theta\": [0.5";
    for (int i = 1; i < d; ++i)
      mode << ", 0.5";
    mode << "]}";
    write_file(path("d10000.json"), data.str());
    write_file(path("m10000.json"), mode.str());
  }
  std::string nul = read_file(path("pair.json"));
  nul.insert(nul.find("\"D\""), 1, '\0');
  write_file(path("nul.json"), nul);
  write_file(path("no_row.csv"), "# method = optimize\nlp__,theta.1,theta.2\n");

  const std::string previous = "# previous run\nlp__,theta.1\n1,2\n";
  for (const message_case& c : cases) {
    write_file(path("output.csv"), previous);
    const std::string prefix
        = c.limit_kib > 0 ? "ulimit -v " + std::to_string(c.limit_kib) + " && "
                          : "";
    run_result r;
    r.status = test_support::run_program_in(dir_, PAIR_DEMO_EXE, c.args,
                                            prefix);
    r.err = read_file(path("stderr.txt"));
    EXPECT_EQ(r.status, c.status) << c.args << "\nstderr: " << r.err;
    // Said once, and only this: no bare or wrapped text of the exception.
    const std::size_t at = r.err.find(c.message);
    EXPECT_NE(at, std::string::npos) << c.args << "\nstderr: " << r.err;
    EXPECT_EQ(r.err.find(c.message, at + 1), std::string::npos) << c.args;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << c.args;
    EXPECT_EQ(read_file(path("stdout.txt")).find("bad_alloc"),
              std::string::npos)
        << c.args;
    // Refused before any output is made, the earlier run's file is kept.
    if (c.limit_kib == 0) {
      EXPECT_EQ(read_file(path("output.csv")), previous) << c.args;
    }
  }
}

TEST_F(E2e, InitRadiusAndInitFileAreBothAccepted) {
  // Whole-text numbers are radii, other texts are files.
  write_file(path("inits.json"), "{\"theta\": [0.25, -0.75]}");
  for (const char* init : {"0", "1.5", "inits.json"}) {
    run_result r = run(std::string("diagnose data file=pair.json init=") + init);
    EXPECT_EQ(r.status, 0) << init << ": " << r.err;
  }
  // The table shows the initial values from the file.
  std::string table = read_file(path("output.csv"));
  EXPECT_NE(table.find("0.25"), std::string::npos);
  EXPECT_NE(table.find("-0.75"), std::string::npos);
}

TEST_F(E2e, ConfigFileAndDiagnosticFileCarryTheirHeaders) {
  run_result r = run(
      "diagnose data file=pair.json output file=o.csv diagnostic_file=d.csv "
      "save_velacli_config=1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> diag = lines_of(read_file(path("d.csv")));
  ASSERT_GT(diag.size(), 5u);
  EXPECT_EQ(diag[3], "# model = pair_demo_model");
  EXPECT_EQ(diag[4], "# method = diagnose");
  std::string config = read_file(path("o_config.json"));
  EXPECT_NE(config.find("\"model_name\" : \"pair_demo_model\""),
            std::string::npos);
  EXPECT_NE(config.find("\"mpi_enabled\" : false"), std::string::npos);
}

}  // namespace

#endif
