// End-to-end runs of `pair_demo sample` in a fresh folder per test: the
// files a statistician gets, their names, header comments, columns, rows,
// adaptation and timing blocks, and the failures that must exit 1.

#include "../support/files.hpp"
#include "../support/posterior_stats.hpp"
#include "../support/program_runs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef PAIR_DEMO_EXE

namespace {

namespace fs = std::filesystem;

using test_support::lines_of;
using test_support::read_file;
using test_support::run_result;
using test_support::split;
using test_support::write_file;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Lines that change from run to run: the start time and the clock readings.
bool varies(const std::string& line) {
  return contains(line, "start_datetime") || contains(line, " seconds (");
}

const std::string nuts_columns
    = "lp__,accept_stat__,stepsize__,treedepth__,n_leapfrog__,divergent__,"
      "energy__,theta.1,theta.2";
const std::string static_columns
    = "lp__,accept_stat__,stepsize__,int_time__,energy__,theta.1,theta.2";

class SampleE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = test_support::fresh_test_dir("velacli_sample_e2e_", info->name());
    fs::copy_file(fs::path(VELA_SOURCE_DIR) / "tests/cli/data/pair.json",
                  dir_ / "pair.json");
  }
  void TearDown() override {
    if (!HasFailure())
      test_support::remove_test_dir(dir_);
  }

  // Short runs keep the suite fast; the statistics are tested in-process.
  run_result run(const std::string& args) {
    // A run that hangs (a chain that cannot move) fails instead.
    run_result r{test_support::run_program_in(dir_, PAIR_DEMO_EXE, args,
                                              "timeout 300 "),
                 read_file(dir_ / "stdout.txt"),
                 read_file(dir_ / "stderr.txt")};
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return r;
  }

  fs::path path(const std::string& name) const { return dir_ / name; }
  std::string text(const std::string& name) const {
    return read_file(path(name));
  }

  // The column header and the draw rows of a CSV output.
  std::vector<std::vector<std::string>> rows(const std::string& name) const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : lines_of(text(name)))
      if (!line.empty() && line[0] != '#')
        out.push_back(split(line));
    return out;
  }

  // A file without the lines that vary between runs.
  std::string stable(const std::string& name) const {
    std::string out;
    for (const std::string& line : lines_of(text(name)))
      if (!varies(line))
        out += line + "\n";
    return out;
  }

  // The comment lines after the column header, in order, timing numbers
  // replaced by "#t".
  std::vector<std::string> trailer(const std::string& name) const {
    std::vector<std::string> out;
    bool past_header = false;
    for (const std::string& line : lines_of(text(name))) {
      if (!line.empty() && line[0] != '#')
        past_header = true;
      else if (past_header)
        out.push_back(contains(line, " seconds (") ? "#t" : line);
    }
    return out;
  }

  fs::path dir_;
};

const char* short_run = "num_warmup=100 num_samples=50";

TEST_F(SampleE2e, DefaultsWriteOneDrawFileWithAdaptationAndTiming) {
  const run_result r = run("sample data file=pair.json random seed=3");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto table = rows("output.csv");
  ASSERT_EQ(table.size(), 1001u);
  EXPECT_EQ(table[0], split(nuts_columns));
  const std::string file = text("output.csv");
  EXPECT_EQ(file.rfind("# vela_version_major = 2\n", 0), 0u);
  EXPECT_TRUE(contains(file, "#     algorithm = hmc (Default)\n"));
  const auto tail = trailer("output.csv");
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(tail[0], "# Adaptation terminated");
  EXPECT_EQ(tail[1].rfind("# Step size = ", 0), 0u);
  EXPECT_EQ(tail[2], "# Diagonal elements of inverse mass matrix:");
  EXPECT_EQ(split(tail[3].substr(2)).size(), 2u);
  // The timing block ends the file: blank, three times, blank.
  const std::vector<std::string> timing(tail.end() - 5, tail.end());
  EXPECT_EQ(timing, (std::vector<std::string>{"# ", "#t", "#t", "#t", "# "}));
  EXPECT_TRUE(contains(file, "\n#  Elapsed Time: "));
  EXPECT_TRUE(contains(file, " seconds (Warm-up)\n#                "));
  EXPECT_TRUE(contains(r.out, "Iteration:    1 / 2000 [  0%]  (Warmup)"));
  EXPECT_TRUE(contains(r.out, "Iteration: 2000 / 2000 [100%]  (Sampling)"));
  EXPECT_TRUE(contains(r.out, " Elapsed Time: "));
  EXPECT_FALSE(fs::exists(path("output_metric.json")));
}

TEST_F(SampleE2e, EveryEngineMetricAndAdaptationWritesItsColumnsAndState) {
  struct case_t {
    std::string args, columns, metric_line;
  } cases[] = {
      {"", nuts_columns, "# Diagonal elements of inverse mass matrix:"},
      {"adapt engaged=0", nuts_columns,
       "# Diagonal elements of inverse mass matrix:"},
      {"algorithm=hmc metric=unit_e", nuts_columns,
       "# No free parameters for unit metric"},
      {"adapt engaged=0 algorithm=hmc metric=unit_e", nuts_columns,
       "# No free parameters for unit metric"},
      {"algorithm=hmc metric=dense_e", nuts_columns,
       "# Elements of inverse mass matrix:"},
      {"adapt engaged=0 algorithm=hmc metric=dense_e", nuts_columns,
       "# Elements of inverse mass matrix:"},
      {"algorithm=hmc engine=static", static_columns,
       "# Diagonal elements of inverse mass matrix:"},
      {"adapt engaged=0 algorithm=hmc engine=static metric=dense_e",
       static_columns, "# Elements of inverse mass matrix:"},
      {"algorithm=hmc engine=static metric=unit_e", static_columns,
       "# No free parameters for unit metric"},
  };
  for (const auto& c : cases) {
    const run_result r
        = run(std::string("sample ") + short_run + " " + c.args
              + " data file=pair.json");
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
    const auto table = rows("output.csv");
    ASSERT_EQ(table.size(), 51u) << c.args;
    EXPECT_EQ(table[0], split(c.columns)) << c.args;
    const auto tail = trailer("output.csv");
    EXPECT_EQ(tail.at(0), "# Adaptation terminated") << c.args;
    EXPECT_EQ(tail.at(2), c.metric_line) << c.args;
  }
}

TEST_F(SampleE2e, AdaptationEngagedMovesTheStepSizeAndDisengagedKeepsIt) {
  ASSERT_EQ(run(std::string("sample ") + short_run
                + " adapt engaged=0 algorithm=hmc stepsize=0.25 "
                  "data file=pair.json").status, 0);
  EXPECT_EQ(trailer("output.csv").at(1), "# Step size = 0.25");
  EXPECT_EQ(trailer("output.csv").at(3), "# 1, 1");
  ASSERT_EQ(run(std::string("sample ") + short_run
                + " algorithm=hmc stepsize=0.25 data file=pair.json").status,
            0);
  EXPECT_NE(trailer("output.csv").at(1), "# Step size = 0.25");
  EXPECT_NE(trailer("output.csv").at(3), "# 1, 1");
}

TEST_F(SampleE2e, UnusedLastWindowIsReportedOncePerChainOnTheConsole) {
  // 30 warm-up iterations reduce the stages to 4/23/3: the only window
  // closes three iterations before the end and collects nothing. Without
  // metric adaptation there is no window to report.
  const std::string head
      = "WARNING: The adaptation window over warmup iterations 5 to 27 of "
        "30\n";
  const std::string warning
      = head
        + "         ends fewer than 5 iterations before the end of warmup, "
          "too few\n"
          "         to tune a step size for a new metric, so its draws are "
          "not used\n"
          "         and the metric stays the initial one.\n"
          "         To avoid this, use num_warmup >= 50, or set term_buffer "
          ">= 5\n"
          "         with init_buffer + window + term_buffer <= num_warmup.\n"
          "\n";
  struct case_t {
    std::string args;
    std::size_t warnings;
  } cases[] = {
      {"num_warmup=30", 2},
      {"num_warmup=30 algorithm=hmc metric=dense_e", 2},
      {"", 0},
      {"num_warmup=50", 0},
      {"num_warmup=30 algorithm=hmc metric=unit_e", 0},
      {"num_warmup=30 adapt engaged=0", 0},
      {"num_warmup=30 algorithm=fixed_param", 0},
  };
  for (const auto& c : cases) {
    const run_result r = run("sample num_chains=2 num_samples=50 " + c.args
                             + " data file=pair.json");
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
    std::size_t count = 0;
    for (std::size_t at = r.out.find(warning); at != std::string::npos;
         at = r.out.find(warning, at + 1))
      ++count;
    EXPECT_EQ(count, c.warnings) << c.args << "\n" << r.out;
    if (c.warnings == 0) {
      EXPECT_FALSE(contains(r.out, "WARNING: The adaptation window"))
          << c.args;
    }
    EXPECT_FALSE(contains(r.err, head)) << c.args;
    for (const char* name : {"output_1.csv", "output_2.csv"}) {
      EXPECT_FALSE(contains(text(name), "adaptation window")) << name;
      // The warning says what happens: the initial unit metric stays.
      if (c.args == "num_warmup=30") {
        EXPECT_EQ(trailer(name).at(3), "# 1, 1") << name;
      }
    }
  }
}

TEST_F(SampleE2e, FourChainsWriteFourFilesNamedByChainId) {
  const run_result r = run(std::string("sample num_chains=4 ") + short_run
                           + " data file=pair.json output file=out.csv "
                             "diagnostic_file=d.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(rows("out_" + n + ".csv").size(), 51u) << i;
    EXPECT_EQ(rows("d_" + n + ".csv").size(), 51u) << i;
    EXPECT_TRUE(contains(r.out, "Chain [" + n + "] Iteration:   1 / 150"));
  }
  EXPECT_FALSE(fs::exists(path("out.csv")));
}

// Chains run as separate processes, one `id` each and one shared seed, must
// draw what the chains of one multi-chain run draw: every data row, the
// adaptation lines, and the momenta and gradients of the diagnostic file.
TEST_F(SampleE2e, ChainOfFourEqualsTheSingleChainWithItsIdRowByRow) {
  write_file(path("init_3.json"), "{\"theta\": [3, -3]}");
  write_file(path("init_4.json"), "{\"theta\": [4, -4]}");
  write_file(path("init_5.json"), "{\"theta\": [5, -5]}");
  write_file(path("init_6.json"), "{\"theta\": [6, -6]}");
  struct case_t {
    std::string args;
    int first_id;
    // The multi-chain run's init file, which it finds as "init_<id>.json"
    // per chain; each single chain names its own in full.
    std::string init;
  } cases[] = {
      // The full default run: the whole warm-up window schedule.
      {"", 1, ""},
      {std::string(short_run) + " algorithm=hmc metric=dense_e", 5, ""},
      {short_run, 3, "init.json"},
  };
  for (const auto& c : cases) {
    // num_chains belongs to sample; the rest are top-level arguments.
    const auto args = [&](const std::string& chains, const std::string& id,
                          const std::string& init, const std::string& out) {
      return "sample " + chains + " " + c.args + " id=" + id
             + (c.init.empty() ? "" : " init=" + init)
             + " data file=pair.json random seed=11 output file=" + out
             + ".csv diagnostic_file=" + out + "_d.csv";
    };
    const run_result all = run(
        args("num_chains=4", std::to_string(c.first_id), c.init, "all"));
    ASSERT_EQ(all.status, 0) << c.args << "\n" << all.err;
    for (int id = c.first_id; id < c.first_id + 4; ++id) {
      const std::string k = std::to_string(id);
      const run_result one = run(args("", k, "init_" + k + ".json", "one"));
      ASSERT_EQ(one.status, 0) << c.args << " id " << k << "\n" << one.err;
      EXPECT_EQ(rows("one.csv"), rows("all_" + k + ".csv"))
          << c.args << " id " << k;
      EXPECT_EQ(trailer("one.csv"), trailer("all_" + k + ".csv"))
          << c.args << " id " << k;
      EXPECT_EQ(rows("one_d.csv"), rows("all_d_" + k + ".csv"))
          << c.args << " id " << k;
    }
  }
}

TEST_F(SampleE2e, SameSeedWritesTheSameBytesTimingAside) {
  const std::string args = std::string("sample num_chains=2 ") + short_run
                           + " data file=pair.json random seed=9 "
                             "output diagnostic_file=d.csv";
  ASSERT_EQ(run(args).status, 0);
  const std::string a1 = stable("output_1.csv"), a2 = stable("output_2.csv"),
                    d1 = stable("d_1.csv");
  ASSERT_EQ(run(args).status, 0);
  EXPECT_EQ(stable("output_1.csv"), a1);
  EXPECT_EQ(stable("output_2.csv"), a2);
  EXPECT_EQ(stable("d_1.csv"), d1);
  EXPECT_NE(a1, a2);
}

TEST_F(SampleE2e, FixedParamRepeatsTheInitialValues) {
  write_file(path("init.json"), "{\"theta\": [0.25, -2]}");
  const run_result r = run(
      "sample algorithm=fixed_param num_samples=10 thin=3 num_chains=2 "
      "init=init.json data file=pair.json");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"output_1.csv", "output_2.csv"}) {
    const auto table = rows(name);
    ASSERT_EQ(table.size(), 5u) << name;
    EXPECT_EQ(table[0], split("lp__,accept_stat__,theta.1,theta.2"));
    for (std::size_t k = 1; k < table.size(); ++k)
      EXPECT_EQ(table[k], split("0,0,0.25,-2")) << name;
    const auto tail = trailer(name);
    EXPECT_EQ(tail.front(), "# ");  // no adaptation lines, the timing block
    EXPECT_TRUE(contains(text(name), "#  Elapsed Time: 0 seconds (Warm-up)"));
  }
}

TEST_F(SampleE2e, SaveWarmupAndThinChooseTheRows) {
  struct case_t {
    std::string args;
    std::size_t rows;
  } cases[] = {
      {"save_warmup=1", 1 + 100 + 50},
      {"thin=7", 1 + 8},                  // m = 0, 7, ..., 49
      {"save_warmup=1 thin=7", 1 + 15 + 8},  // warm-up m = 0, 7, ..., 98
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(std::string("sample ") + short_run + " " + c.args
                  + " data file=pair.json").status, 0) << c.args;
    EXPECT_EQ(rows("output.csv").size(), c.rows) << c.args;
  }
}

TEST_F(SampleE2e, DiagnosticFileHoldsPositionMomentumAndGradient) {
  ASSERT_EQ(run(std::string("sample ") + short_run
                + " data file=pair.json output diagnostic_file=diag.csv")
                .status,
            0);
  const auto table = rows("diag.csv");
  ASSERT_EQ(table.size(), 51u);
  EXPECT_EQ(table[0],
            split("lp__,accept_stat__,stepsize__,treedepth__,n_leapfrog__,"
                  "divergent__,energy__,theta.1,theta.2,p_theta.1,p_theta.2,"
                  "g_theta.1,g_theta.2"));
  const auto tail = trailer("diag.csv");
  EXPECT_EQ(tail, (std::vector<std::string>{"# ", "#t", "#t", "#t", "# "}));
  // Rows of the draws and the diagnostics agree on the leading columns.
  const auto draws = rows("output.csv");
  for (std::size_t k = 1; k < table.size(); ++k)
    EXPECT_EQ(std::vector<std::string>(table[k].begin(), table[k].begin() + 9),
              draws[k]);
}

TEST_F(SampleE2e, SaveMetricWritesTheAdaptedMetricPerChain) {
  ASSERT_EQ(run(std::string("sample num_chains=2 ") + short_run
                + " adapt save_metric=1 data file=pair.json")
                .status,
            0);
  std::vector<std::string> printed;
  for (const char* id : {"1", "2"}) {
    const std::string json = text(std::string("output_metric_") + id + ".json");
    EXPECT_EQ(json.find("\"stepsize\" : "), json.find('"')) << json;
    EXPECT_TRUE(contains(json, "\"metric_type\" : \"diag_e\"")) << json;
    EXPECT_TRUE(contains(json, "\"inv_metric\" : [")) << json;
    printed.push_back(trailer(std::string("output_") + id + ".csv").at(3));
  }
  // Given back as the metric file, each chain starts from its own.
  ASSERT_EQ(run(std::string("sample num_chains=2 ") + short_run
                + " adapt engaged=0 algorithm=hmc "
                  "metric_file=output_metric.json data file=pair.json "
                  "output file=again.csv")
                .status,
            0);
  EXPECT_EQ(trailer("again_1.csv").at(3), printed[0]);
  EXPECT_EQ(trailer("again_2.csv").at(3), printed[1]);
  EXPECT_NE(printed[0], printed[1]);
}

// The numbers of a text, whatever brackets, commas and blanks stand
// between them.
std::vector<double> numbers_in(std::string text) {
  for (char& ch : text)
    if (ch == '[' || ch == ']' || ch == ',')
      ch = ' ';
  std::stringstream in(text);
  std::vector<double> out;
  for (double x; in >> x;)
    out.push_back(x);
  return out;
}

// Every adaptive run, NUTS or static, saves the step size and inverse
// metric that it prints after warm-up; the saved file starts a later run
// exactly as the same numbers written by hand do.
TEST_F(SampleE2e, SavedMetricIsThePrintedStateAndStartsALaterRun) {
  struct case_t {
    std::string engine, metric;
    std::size_t metric_rows;  // printed after the metric's title
  } cases[] = {
      {"nuts", "diag_e", 1},   {"nuts", "dense_e", 2},
      {"nuts", "unit_e", 0},   {"static", "diag_e", 1},
      {"static", "dense_e", 2}, {"static", "unit_e", 0},
  };
  for (const auto& c : cases) {
    const std::string hmc
        = " algorithm=hmc engine=" + c.engine + " metric=" + c.metric;
    const std::string label = c.engine + " " + c.metric;
    ASSERT_EQ(run(std::string("sample ") + short_run + hmc
                  + " adapt save_metric=1 data file=pair.json output "
                    "file=a.csv")
                  .status,
              0)
        << label;
    const auto tail = trailer("a.csv");
    const std::string step_line = tail.at(1);
    ASSERT_EQ(step_line.rfind("# Step size = ", 0), 0u) << label;
    const std::string step = step_line.substr(14);
    std::vector<std::string> rows_printed;
    for (std::size_t k = 0; k < c.metric_rows; ++k)
      rows_printed.push_back(tail.at(3 + k).substr(2));

    const std::string json = text("a_metric.json");
    EXPECT_TRUE(contains(json, "\"metric_type\" : \"" + c.metric + "\""))
        << label << json;
    const std::size_t at_step = json.find("\"stepsize\" : ");
    const std::size_t at_metric = json.find("\"inv_metric\" : ");
    ASSERT_NE(at_step, std::string::npos) << label << json;
    ASSERT_NE(at_metric, std::string::npos) << label << json;
    EXPECT_EQ(std::stod(json.substr(at_step + 13)), std::stod(step)) << label;
    std::string hand;
    if (c.metric_rows == 0) {
      hand = "[1, 1]";
    } else if (c.metric_rows == 1) {
      hand = "[" + rows_printed[0] + "]";
    } else {
      hand = "[[" + rows_printed[0] + "], [" + rows_printed[1] + "]]";
    }
    EXPECT_EQ(numbers_in(json.substr(at_metric + 15)), numbers_in(hand))
        << label << json;

    // The same run from the saved file and from the hand-written one: the
    // same bytes, but for the header line that names the metric file.
    write_file(path("hand.json"), "{\"inv_metric\": " + hand + "}");
    std::vector<std::string> outputs;
    for (const char* metric_file : {"a_metric.json", "hand.json"}) {
      const run_result r = run(std::string("sample ") + short_run
                               + " adapt engaged=0" + hmc + " stepsize=" + step
                               + " metric_file=" + metric_file
                               + " data file=pair.json random seed=5 output "
                                 "file=b.csv");
      ASSERT_EQ(r.status, 0) << label << " " << metric_file << "\n" << r.err;
      std::string kept;
      for (const std::string& line : lines_of(stable("b.csv")))
        if (!contains(line, "metric_file = "))
          kept += line + "\n";
      outputs.push_back(kept);
    }
    EXPECT_EQ(outputs[0], outputs[1]) << label;
    EXPECT_EQ(rows("b.csv").size(), 51u) << label;
  }
}

TEST_F(SampleE2e, MetricFileInJsonOrRDumpIsTheStartingMetric) {
  write_file(path("m.json"), "{\"inv_metric\": [2.5, 0.5]}");
  write_file(path("m.R"), "inv_metric <- c(2.5, 0.5)\n");
  write_file(path("dense.json"),
             "{\"inv_metric\": [[2, 0.5], [0.5, 1]]}");
  struct case_t {
    std::string args;
    std::vector<std::string> state;
  } cases[] = {
      {"metric_file=m.json", {"# Diagonal elements of inverse mass matrix:",
                              "# 2.5, 0.5"}},
      {"metric_file=m.R", {"# Diagonal elements of inverse mass matrix:",
                           "# 2.5, 0.5"}},
      {"metric=dense_e metric_file=dense.json",
       {"# Elements of inverse mass matrix:", "# 2, 0.5", "# 0.5, 1"}},
  };
  for (const auto& c : cases) {
    const run_result r = run(std::string("sample ") + short_run
                             + " adapt engaged=0 algorithm=hmc " + c.args
                             + " data file=pair.json");
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
    const auto tail = trailer("output.csv");
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 2,
                                       tail.begin() + 2 + c.state.size()),
              c.state)
        << c.args;
  }
}

TEST_F(SampleE2e, BadMetricFilesFailWithTheirMessage) {
  write_file(path("long.json"), "{\"inv_metric\": [1, 1, 1]}");
  write_file(path("zero.json"), "{\"inv_metric\": [1, 0]}");
  write_file(path("asym.json"), "{\"inv_metric\": [[2, 0.5], [0.25, 1]]}");
  // The JSON reader accepts Infinity, and a one-parameter dense metric
  // [[Infinity]] factorises with a positive pivot: only the finiteness check
  // stops it (else every momentum is 0 and the chain never moves).
  write_file(path("inf.json"), "{\"inv_metric\": [[Infinity, 0.5], [0.5, 1]]}");
  write_file(path("inf1.json"), "{\"inv_metric\": [[Infinity]]}");
  write_file(path("one.json"),
             "{\"N\": 1, \"D\": 1, \"y\": [0.5], \"prior_mean\": [0], "
             "\"prior_std\": [1], \"y_std\": [1]}");
  struct case_t {
    std::string args;
    std::vector<std::string> messages;
  } cases[] = {
      {"metric_file=long.json",
       {"Cannot get inverse Euclidean metric from input file.",
        "mismatch in dimension declared and found in context"}},
      {"metric_file=zero.json",
       {"Inverse Euclidean metric not positive definite."}},
      {"metric=dense_e metric_file=asym.json",
       {"Inverse Euclidean metric not positive definite."}},
      {"metric=dense_e metric_file=inf.json",
       {"Inverse Euclidean metric not positive definite."}},
      {"metric=dense_e metric_file=inf1.json data file=one.json",
       {"Inverse Euclidean metric not positive definite."}},
      {"engine=static metric=dense_e metric_file=inf1.json data file=one.json",
       {"Inverse Euclidean metric not positive definite."}},
  };
  for (const auto& c : cases) {
    const std::string data
        = contains(c.args, "data file=") ? "" : " data file=pair.json";
    const run_result r = run(std::string("sample ") + short_run
                             + " algorithm=hmc " + c.args + data);
    EXPECT_EQ(r.status, 1) << c.args;
    for (const std::string& m : c.messages)
      EXPECT_TRUE(contains(r.err, m)) << c.args << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "Initialization failure\n")) << c.args;
    EXPECT_EQ(rows("output.csv").size(), 0u) << c.args;
  }
}

// Scales of 1e20 put the posterior's width beyond the largest first step
// size (1e7): the step-size search fails, nothing is sampled, and the run
// must not report success.
TEST_F(SampleE2e, FailedStepSizeSearchExitsOne) {
  write_file(path("wide.json"),
             "{\"N\": 1, \"D\": 2, \"y\": [0, 0], \"prior_mean\": [0, 0], "
             "\"prior_std\": [1e20, 1e20], \"y_std\": [1e20, 1e20]}");
  const run_result r
      = run(std::string("sample ") + short_run + " data file=wide.json");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "Exception initializing step size.\n"
                              "Posterior is improper. Please check your "
                              "model.\n"))
      << r.err;
  EXPECT_EQ(rows("output.csv").size(), 0u);
}

// A draws file that stops growing in the middle of the draws (a full disk;
// here the shell's file size limit, whose signal the program ignores so
// that the write fails instead) fails the run with the sampler's report, naming the file
// and the reason once, and keeps the whole rows written before: the start
// of the file an unhindered run writes, up to a line end.
TEST_F(SampleE2e, DrawsFileThatStopsGrowingFailsTheRunAndKeepsItsStart) {
  const auto without_start_time = [](std::string t) {
    const std::size_t at = t.find("# start_datetime = ");
    if (at != std::string::npos)
      t.erase(at, t.find('\n', at) - at);
    return t;
  };
  const std::string args
      = "sample num_warmup=500 num_samples=3000 data file=pair.json "
        "random seed=5 output file=o.csv";
  ASSERT_EQ(run(args).status, 0);
  const std::string full = without_start_time(text("o.csv"));
  ASSERT_GT(full.size(), 150000u);

  const int status = test_support::run_program_in(
      dir_, PAIR_DEMO_EXE, args, "ulimit -f 128; ");
  const std::string err = read_file(path("stderr.txt"));
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(contains(err, "Error writing output file \"o.csv\": File too "
                            "large\n"))
      << err;
  EXPECT_FALSE(contains(err, "incomplete")) << err;
  const std::string cut = without_start_time(text("o.csv"));
  EXPECT_GT(cut.size(), 30000u);
  EXPECT_EQ(cut.back(), '\n');
  EXPECT_LT(cut.size(), full.size());
  EXPECT_EQ(full.compare(0, cut.size(), cut), 0);
}

// How the process of a run starts: the signals it inherits as ignored (all
// others have their default action in it, whatever the test runner set)
// and the size that a file of its may grow to.
struct process_setup {
  std::vector<int> ignored;
  rlim_t file_size_limit = RLIM_INFINITY;
};

// The process of a run started in `dir`, its console streams in
// dir/stdout.txt and dir/stderr.txt. It dumps no core, so that a run ended
// by SIGQUIT leaves nothing behind.
pid_t start_program_in(const fs::path& dir, const std::string& args,
                       const process_setup& setup = {}) {
  std::vector<std::string> words = {PAIR_DEMO_EXE};
  std::istringstream in(args);
  for (std::string word; in >> word;)
    words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = (dir / "stdout.txt").string();
  const std::string err = (dir / "stderr.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s <= SIGRTMAX; ++s)
      if (s != SIGKILL && s != SIGSTOP)
        ::signal(s, SIG_DFL);  // fails, harmlessly, for the C library's own
    for (const int s : setup.ignored)
      ::signal(s, SIG_IGN);
    const struct rlimit no_core = {0, 0};
    const struct rlimit file_size
        = {setup.file_size_limit, setup.file_size_limit};
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || ::chdir(dir.c_str()) != 0
        || ::setrlimit(RLIMIT_CORE, &no_core) != 0
        || ::setrlimit(RLIMIT_FSIZE, &file_size) != 0)
      ::_exit(127);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Whether a CSV output ends with a line end and each of its rows has as
// many fields as its column header: what a write cut short breaks.
::testing::AssertionResult ends_with_whole_rows(const fs::path& file) {
  const std::string t = read_file(file);
  if (t.empty())
    return ::testing::AssertionFailure() << file << " is empty";
  if (t.back() != '\n')
    return ::testing::AssertionFailure()
           << file << " ends inside a line, after "
           << t.size() - (t.rfind('\n') + 1) << " bytes of it";
  std::size_t header_fields = 0;
  std::size_t row = 0;
  for (const std::string& line : lines_of(t)) {
    if (line.empty() || line[0] == '#')
      continue;
    const std::size_t fields
        = static_cast<std::size_t>(std::count(line.begin(), line.end(), ','))
          + 1;
    if (row == 0)
      header_fields = fields;
    else if (fields != header_fields)
      return ::testing::AssertionFailure()
             << file << " row " << row << " has " << fields
             << " fields, its header " << header_fields;
    ++row;
  }
  return ::testing::AssertionSuccess();
}

// Data for the pair model with D coordinates, so that a row of draws is
// about 10 D bytes long and a row of the diagnostic file about 27 D.
void write_wide_data(const fs::path& file, int d) {
  std::ostringstream data;
  data.precision(17);
  data << "{\"N\": 1, \"D\": " << d;
  const char* names[] = {"y", "prior_mean", "prior_std", "y_std"};
  for (int v = 0; v < 4; ++v) {
    data << ", \"" << names[v] << "\": [";
    for (int i = 0; i < d; ++i)
      data << (i > 0 ? ", " : "")
           << (v < 2 ? std::sin(0.7 * i + v) : 1.0 + 0.25 * (i % 5));
    data << "]";
  }
  data << "}";
  write_file(file, data.str());
}

// Sends the signal to the run the moment `file` has grown to `size` bytes.
// The file is looked at without a pause, so that a signal meant to land
// while a long line is written does land there: a row of a megabyte takes
// a fraction of a millisecond to write. The size the file had when the
// signal went; 0 when the run ended first or did not get there within two
// minutes (it is then killed and reaped).
std::uintmax_t signal_once_file_reaches(pid_t pid, const fs::path& file,
                                        std::uintmax_t size,
                                        int signal_number) {
  const auto deadline
      = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0
        && static_cast<std::uintmax_t>(st.st_size) >= size)
      return ::kill(pid, signal_number) == 0
                 ? static_cast<std::uintmax_t>(st.st_size)
                 : 0;
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) == pid)
      return 0;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      return 0;
    }
  }
}

// How a process ended, for a failure message.
std::string ending(int raw) {
  if (WIFEXITED(raw))
    return "exited with status " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw))
    return "killed by signal " + std::to_string(WTERMSIG(raw));
  return "wait status " + std::to_string(raw);
}

// A run stopped by SIGTERM or SIGINT, early in warm-up or while it writes
// rows, leaves every output file complete up to its last line: each ends
// with a line end, and each row has as many fields as the column header.
// At D = 1000 a row of draws takes about three pages and a row of the
// diagnostic file about eight, so a write the signal cut short at a page
// boundary would show as a torn last row. The process ends by the signal
// itself.
TEST_F(SampleE2e, RunStoppedBySignalLeavesEveryFileEndingWithAWholeRow) {
  write_wide_data(path("wide.json"), 1000);

  struct moment {
    const char* what;
    const char* file;
    std::uintmax_t size;  // the signal goes once the file is this long
  };
  const moment moments[] = {
      {"in warm-up, once the draws file has its header", "o.csv", 1},
      {"at the first draws", "o.csv", 100000},
      {"at the first diagnostic rows", "g.csv", 300000},
      {"into sampling", "o.csv", 600000},
      {"well into sampling", "g.csv", 1500000},
  };
  for (const int signal_number : {SIGTERM, SIGINT}) {
    for (const moment& m : moments) {
      fs::remove(path("o.csv"));
      fs::remove(path("g.csv"));
      const pid_t pid = start_program_in(
          dir_, "sample num_warmup=300 num_samples=100000 data "
                "file=wide.json output file=o.csv diagnostic_file=g.csv "
                "refresh=0");
      ASSERT_GT(pid, 0);
      // Once the file reaches the size and has its column header.
      const auto reached = [&] {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path(m.file), ec);
        return !ec && size >= m.size && contains(text(m.file), "\nlp__,");
      };
      const auto deadline
          = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!reached() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::kill(pid, signal_number);
      int raw = 0;
      ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
      const std::string when = std::string(m.what) + ", signal "
                               + std::to_string(signal_number);
      ASSERT_TRUE(WIFSIGNALED(raw)) << when;
      EXPECT_EQ(WTERMSIG(raw), signal_number) << when;
      for (const char* file : {"o.csv", "g.csv"})
        EXPECT_TRUE(ends_with_whole_rows(path(file))) << when;
    }
  }
}

// Not only the usual three: every signal that ends the run by default and
// that a batch scheduler (SIGUSR1 and SIGUSR2 as a warning before its
// kill), a timer, a terminal (SIGQUIT) or another program (a real-time
// signal) may send lets the line being written finish first. At D = 30000
// the diagnostic file's column header is about 1.2 MB and each of its rows
// about 0.8 MB, and the signal goes the moment the file grows past a size,
// inside a write as a rule: a signal left at its default action cuts that
// line nearly every time. The process still ends by the signal itself.
TEST_F(SampleE2e, AnySignalThatEndsTheRunLetsTheLineBeingWrittenFinish) {
  write_wide_data(path("wide.json"), 30000);

  struct moment {
    const char* what;
    std::uintmax_t size;  // of the diagnostic file when the signal goes
  };
  const moment moments[] = {
      {"in the column header", 600000},
      {"in the first row", 1500000},
      {"a few rows in", 5000000},
  };
  const int signals[]
      = {SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGTERM, SIGRTMIN + 2};
  for (const int signal_number : signals) {
    for (const moment& m : moments) {
      const std::string when = std::string("signal ")
                               + std::to_string(signal_number) + ", "
                               + m.what;
      fs::remove(path("o.csv"));
      fs::remove(path("g.csv"));
      const pid_t pid = start_program_in(
          dir_, "sample num_warmup=20 num_samples=100000 data "
                "file=wide.json output file=o.csv diagnostic_file=g.csv "
                "refresh=0");
      ASSERT_GT(pid, 0);
      ASSERT_GT(
          signal_once_file_reaches(pid, path("g.csv"), m.size, signal_number),
          0u)
          << when << ": " << text("stderr.txt");
      int raw = 0;
      ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(raw)) << when << ": " << ending(raw);
      EXPECT_EQ(WTERMSIG(raw), signal_number) << when;
      for (const char* file : {"o.csv", "g.csv"})
        EXPECT_TRUE(ends_with_whole_rows(path(file))) << when;
    }
  }
}

// A signal that the run's parent set to be ignored (nohup, a scheduler
// that wants no warning) stays ignored: the run goes on to its end.
TEST_F(SampleE2e, SignalIgnoredByTheParentLeavesTheRunGoing) {
  for (const int signal_number : {SIGTERM, SIGUSR1, SIGRTMIN + 2}) {
    const std::string when = "signal " + std::to_string(signal_number);
    fs::remove(path("o.csv"));
    const pid_t pid = start_program_in(
        dir_, "sample num_samples=30000 data file=pair.json output file=o.csv",
        {{signal_number}});
    ASSERT_GT(pid, 0);
    // Past the header, into the draws; long enough a run that it is still
    // writing when the signal comes, on a busy machine too.
    const std::uintmax_t signalled_at
        = signal_once_file_reaches(pid, path("o.csv"), 20000, signal_number);
    ASSERT_GT(signalled_at, 0u) << when;
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        << when << ": " << ending(raw);
    EXPECT_EQ(rows("o.csv").size(), 30001u) << when;
    // The run was still writing when the signal came.
    EXPECT_GT(fs::file_size(path("o.csv")), signalled_at) << when;
  }
}

// A file-size limit (ulimit -f) that the draws file runs into fails the
// run with the write error, as a full disk does, instead of SIGXFSZ
// killing it without a word.
TEST_F(SampleE2e, FileSizeLimitFailsTheRunWithTheWriteError) {
  process_setup limited;
  limited.file_size_limit = 20 * 1024;  // the header fits, the draws do not
  const pid_t pid = start_program_in(
      dir_, "sample data file=pair.json output file=o.csv", limited);
  ASSERT_GT(pid, 0);
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  const std::string err = text("stderr.txt");
  ASSERT_TRUE(WIFEXITED(raw)) << ending(raw) << ": " << err;
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_TRUE(contains(err, "Error writing output file \"o.csv\": File too "
                            "large"))
      << err;
  EXPECT_GT(rows("o.csv").size(), 1u);  // the column header and some draws
  EXPECT_TRUE(ends_with_whole_rows(path("o.csv")));
}

}  // namespace

#endif
