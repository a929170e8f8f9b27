// End-to-end runs of `pair_demo pathfinder`, each in a fresh folder, held
// against the pair model's closed form.

#include "../support/files.hpp"
#include "../support/program_runs.hpp"
#include "../support/posterior_stats.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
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
using test_support::numbers;
using test_support::read_file;

std::string json_array(const std::vector<double>& v) {
  std::stringstream out;
  out.precision(17);
  out << "[";
  for (std::size_t i = 0; i < v.size(); ++i)
    out << (i ? ", " : "") << v[i];
  out << "]";
  return out.str();
}

struct pair_data {
  std::vector<double> y, prior_mean, prior_std, y_std;

  std::string json() const {
    return "{\"N\": 1, \"D\": " + std::to_string(y.size())
           + ", \"y\": " + json_array(y)
           + ", \"prior_mean\": " + json_array(prior_mean)
           + ", \"prior_std\": " + json_array(prior_std)
           + ", \"y_std\": " + json_array(y_std) + "}";
  }
  vela_test::pair_posterior posterior() const {
    return vela_test::pair_posterior(y, prior_mean, prior_std, y_std);
  }
};

class PathfinderE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = test_support::fresh_test_dir(
        "pathfinder_e2e_",
        std::string(info->test_suite_name()) + "." + info->name());
  }
  void TearDown() override {
    if (!HasFailure())
      test_support::remove_test_dir(dir_);
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }

  /** Runs the program; returns its exit status and keeps its stdout. */
  int run(const std::string& args) {
    const int status = test_support::run_program_in(dir_, PAIR_DEMO_EXE, args);
    out_ = read_file(dir_ / "stdout.txt");
    err_ = read_file(dir_ / "stderr.txt");
    return status;
  }

  bool exists(const std::string& name) const {
    return fs::exists(dir_ / name);
  }

  /** The draw lines of a CSV output (comments and column names skipped). */
  std::vector<std::string> draw_lines(const std::string& name) const {
    std::vector<std::string> rows;
    bool header = true;
    for (const std::string& line : lines_of(read_file(dir_ / name))) {
      if (line.empty() || line[0] == '#')
        continue;
      if (header) {
        header = false;
        continue;
      }
      rows.push_back(line);
    }
    return rows;
  }

  /** The draws of a CSV output as numbers. */
  std::vector<std::vector<double>> draws(const std::string& name) const {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : draw_lines(name))
      rows.push_back(numbers(line));
    return rows;
  }

  /** A file without the lines that change from run to run (and the output
      name, which the runs compared differ in). */
  std::string without_times(const std::string& name) const {
    std::string text;
    for (const std::string& line : lines_of(read_file(dir_ / name)))
      if (line.find("Elapsed Time") == std::string::npos
          && line.find("seconds (") == std::string::npos
          && line.find("start_datetime") == std::string::npos
          && line.find("#   file = ") == std::string::npos)
        text += line + "\n";
    return text;
  }

  /** The best ELBO that a path logged. */
  double best_elbo() const {
    const std::size_t at = out_.find("ELBO (");
    return at == std::string::npos ? NAN : std::stod(out_.substr(at + 6));
  }

  fs::path dir_;
  std::string out_, err_;
};

struct exact_case {
  std::size_t D;
  double prior_std, y_std;
};

/** Data of D coordinates with the given scales. */
pair_data scaled_data(std::size_t D, double prior_std, double y_std) {
  pair_data data;
  for (std::size_t d = 0; d < D; ++d) {
    data.y.push_back(1.5 - 0.75 * d);
    data.prior_mean.push_back(0.25 * d);
    data.prior_std.push_back(prior_std);
    data.y_std.push_back(y_std);
  }
  return data;
}

// With equal scales the log density is an isotropic quadratic: the first
// line search lands on the mode, the diagonal update makes alpha the exact
// posterior variance and the one pair keeps it, so q is the posterior and
// lp__ - lp_approx__ = log p(theta, y) - log p(theta | y) = log p(y) on
// every row, whatever the start. At D = 5 that approximation is the
// low-rank one.
TEST_F(PathfinderE2e, ExactApproximationRecoversTheLogEvidence) {
  for (const exact_case c :
       {exact_case{1, 2.0, 0.5}, exact_case{5, 1.5, 0.8}}) {
    SCOPED_TRACE(c.D);
    const pair_data data = scaled_data(c.D, c.prior_std, c.y_std);
    write("data.json", data.json());
    const vela_test::pair_posterior post = data.posterior();
    ASSERT_EQ(run("pathfinder num_paths=1 num_draws=200 data file=data.json "
                  "output sig_figs=18"),
              0)
        << err_;
    const auto rows = draws("output.csv");
    ASSERT_EQ(rows.size(), 200u);
    for (const auto& row : rows)
      EXPECT_NEAR(row[1] - row[0], post.log_evidence,
                  1e-8 * std::fabs(post.log_evidence));
  }
}

// A path that starts at the exact mode has gradient 0, takes the zero step
// and stores no pair: it has no approximation and fails, rather than draw
// from N(mode, I). With unit scales at D = 3 the mode (y + prior_mean) / 2
// is exact in binary; it is computed here from the closed form. Paths
// started elsewhere succeed, and with these scales their approximation is
// the posterior itself (see above), so every pooled row has lp__ -
// lp_approx__ = log p(y).
TEST_F(PathfinderE2e, StationaryStartHasNoApproximation) {
  const pair_data data = scaled_data(3, 1.0, 1.0);
  write("data.json", data.json());
  const vela_test::pair_posterior post = data.posterior();
  std::vector<double> mode;
  for (std::size_t d = 0; d < 3; ++d) {
    const double precision = 1 / (data.prior_std[d] * data.prior_std[d])
                             + 1 / (data.y_std[d] * data.y_std[d]);
    mode.push_back((data.prior_mean[d] / (data.prior_std[d] * data.prior_std[d])
                    + data.y[d] / (data.y_std[d] * data.y_std[d]))
                   / precision);
  }
  const std::string at_mode = "{\"theta\": " + json_array(mode) + "}";
  const std::string stationary
      = "The start point is a stationary point of the log density, so "
        "L-BFGS saw no curvature and there is no normal approximation to "
        "draw from.";
  struct stationary_case {
    std::vector<bool> starts_at_mode;  // one per path
    int status;
    std::vector<std::string> errors;
    std::string info;  // on the standard output, when not empty
    std::size_t pooled_rows;
  };
  const stationary_case cases[] = {
      {{true},
       1,
       {"Path [1] :Failure: None of the LBFGS iterations completed "
        "successfully",
        "Path [1] :" + stationary},
       "",
       0},
      {{true, false, true, false},
       0,
       {"Path [1] :" + stationary, "Pathfinder iteration: 0 failed.",
        "Path [3] :" + stationary, "Pathfinder iteration: 2 failed."},
       "",
       2 * 50},
      {{true, true},
       1,
       {"Pathfinder iteration: 0 failed.", "Pathfinder iteration: 1 failed."},
       "No pathfinders ran successfully",
       0},
  };
  for (const stationary_case& c : cases) {
    const std::size_t paths = c.starts_at_mode.size();
    SCOPED_TRACE(paths);
    std::string init = "init.json";
    if (paths == 1) {
      write(init, at_mode);
    } else {
      for (std::size_t p = 0; p < paths; ++p)
        write("init_" + std::to_string(p + 1) + ".json",
              c.starts_at_mode[p] ? at_mode : "{}");
    }
    const std::string before = read_file(dir_ / "output.csv");
    const int status
        = run("pathfinder num_paths=" + std::to_string(paths)
              + " num_draws=50 psis_resample=0 init=" + init
              + " data file=data.json output sig_figs=18");
    EXPECT_EQ(status, c.status) << err_;
    for (const std::string& error : c.errors)
      EXPECT_NE(err_.find(error + "\n"), std::string::npos) << error;
    if (!c.info.empty()) {
      EXPECT_NE(out_.find(c.info + "\n"), std::string::npos) << c.info;
    }
    // Each path at the mode says why it failed, and only those.
    std::size_t said = 0;
    for (std::size_t at = err_.find(stationary); at != std::string::npos;
         at = err_.find(stationary, at + 1))
      ++said;
    const auto at_mode_paths = std::count(c.starts_at_mode.begin(),
                                          c.starts_at_mode.end(), true);
    EXPECT_EQ(said, static_cast<std::size_t>(at_mode_paths));
    if (c.status != 0) {
      // One path writes its column names once it has started, and no
      // draws; with several, the pooled file gets nothing of the run's own
      // and keeps the draws of the case before.
      if (paths == 1) {
        EXPECT_TRUE(draws("output.csv").empty());
      } else {
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(read_file(dir_ / "output.csv"), before);
      }
      continue;
    }
    const auto rows = draws("output.csv");
    ASSERT_EQ(rows.size(), c.pooled_rows);
    for (const auto& row : rows)
      EXPECT_NEAR(row[1] - row[0], post.log_evidence,
                  1e-8 * std::fabs(post.log_evidence));
  }
}

// At D = 100 with unequal prior scales (1, 1.5 and 2; data scale 1) the
// approximation is not exact: the ELBO is below log p(y), within 1 % of
// it, and the mean of 4000 draws is within 0.1 posterior standard
// deviations of the posterior mean per coordinate. The Monte Carlo error
// of each mean is about sd / sqrt(4000) = 0.016 sd (the approximation's
// variances are near the posterior's); the rest of the 0.1 is for the bias
// of the centre x - H g of the best iterate. Both bounds depend on the
// data: with scales closer together the ELBO estimate of a nearly exact
// approximation can exceed log p(y) by its own noise, and with scales
// further apart (prior 2, data 1 and 1.5) the centre is off by up to 0.4 sd
// and the ELBO by up to 1.6 %.
TEST_F(PathfinderE2e, ApproximatesAHundredDimensionalPosterior) {
  pair_data data;
  for (int d = 0; d < 100; ++d) {
    data.y.push_back(std::sin(0.7 * d) * 2.0);
    data.prior_mean.push_back(std::cos(0.3 * d));
    data.prior_std.push_back(1.0 + 0.5 * (d % 3));
    data.y_std.push_back(1.0);
  }
  write("data.json", data.json());
  const vela_test::pair_posterior post = data.posterior();
  ASSERT_EQ(run("pathfinder num_paths=1 num_draws=4000 random seed=11 "
                "data file=data.json output refresh=1000"),
            0)
      << err_;
  const double elbo = best_elbo();
  EXPECT_LT(elbo, post.log_evidence);
  EXPECT_GT(elbo, post.log_evidence - 0.01 * std::fabs(post.log_evidence));
  const auto rows = draws("output.csv");
  ASSERT_EQ(rows.size(), 4000u);
  for (std::size_t d = 0; d < 100; ++d) {
    double mean = 0;
    for (const auto& row : rows)
      mean += row[2 + d];
    mean /= static_cast<double>(rows.size());
    EXPECT_LT(std::fabs(mean - post.mean[d]), 0.1 * post.sd[d]) << d;
  }
}

const pair_data& small_data() {
  static const pair_data d{{1.5, -0.5, 0.25},
                           {0.0, 1.0, 0.0},
                           {2.0, 0.5, 1.0},
                           {1.0, 3.0, 0.5}};
  return d;
}

// Several paths: the pooled file on the output name, per-path draws and
// diagnostics tagged "_path" when asked; without resampling the pool is the
// paths' draws in path order, with it every row is a pooled row.
TEST_F(PathfinderE2e, SeveralPathsWriteTheirFilesAndThePool) {
  write("data.json", small_data().json());
  for (const bool resample : {false, true}) {
    SCOPED_TRACE(resample);
    ASSERT_EQ(run(std::string("pathfinder num_paths=4 num_draws=50 "
                              "num_psis_draws=300 save_single_paths=1 "
                              "psis_resample=")
                  + (resample ? "1" : "0")
                  + " data file=data.json output file=out.csv"),
              0)
        << err_;
    std::vector<std::string> pooled;
    for (int p = 1; p <= 4; ++p) {
      const std::string name = "out_path_" + std::to_string(p);
      ASSERT_TRUE(exists(name + ".csv"));
      ASSERT_TRUE(exists(name + ".json"));
      const auto rows = draw_lines(name + ".csv");
      EXPECT_EQ(rows.size(), 50u);
      pooled.insert(pooled.end(), rows.begin(), rows.end());
    }
    EXPECT_FALSE(exists("out_path_5.csv"));
    const auto combined = draw_lines("out.csv");
    const std::string text = read_file(dir_ / "out.csv");
    EXPECT_EQ(text.rfind("# vela_version_major = 2\n", 0), 0u);
    EXPECT_NE(text.find("\nlp_approx__,lp__,theta.1,theta.2,theta.3\n"),
              std::string::npos);
    if (!resample) {
      EXPECT_EQ(combined, pooled);
      EXPECT_NE(text.find("seconds (Total)\n"), std::string::npos);
      continue;
    }
    ASSERT_EQ(combined.size(), 300u);
    for (const std::string& row : combined)
      EXPECT_NE(std::find(pooled.begin(), pooled.end(), row), pooled.end())
          << row;
    EXPECT_NE(text.find("seconds (PSIS)\n"), std::string::npos);
  }
  // Without saving the single paths only the pool is written.
  fs::remove_all(dir_ / "keep");
  for (int p = 1; p <= 4; ++p) {
    fs::remove(dir_ / ("out_path_" + std::to_string(p) + ".csv"));
    fs::remove(dir_ / ("out_path_" + std::to_string(p) + ".json"));
  }
  ASSERT_EQ(run("pathfinder data file=data.json output file=out.csv"), 0);
  EXPECT_EQ(draw_lines("out.csv").size(), 1000u);
  EXPECT_FALSE(exists("out_path_1.csv"));
}

// Every diagnostic file parses as JSON and holds one record per iteration:
// "0" for the start, then one per table row of its path at refresh 1. A
// diagnostic file makes every path save its records, whatever the number
// of paths; several paths then also write their own draws.
TEST_F(PathfinderE2e, DiagnosticsHoldOneRecordPerIteration) {
  write("data.json", small_data().json());
  struct diagnostic_case {
    std::string method_args, output_args;
    std::vector<std::string> json, csv;  // per path, in path order
  };
  const diagnostic_case cases[] = {
      {"num_paths=1", "diagnostic_file=diag.json", {"diag.json"}, {}},
      {"",
       "diagnostic_file=diag.json",
       {"diag_path_1.json", "diag_path_2.json", "diag_path_3.json",
        "diag_path_4.json"},
       {"out_path_1.csv", "out_path_2.csv", "out_path_3.csv",
        "out_path_4.csv"}},
      {"num_paths=2 save_single_paths=1",
       "",
       {"out_path_1.json", "out_path_2.json"},
       {"out_path_1.csv", "out_path_2.csv"}},
  };
  for (const diagnostic_case& c : cases) {
    SCOPED_TRACE(c.method_args + " " + c.output_args);
    ASSERT_EQ(run("pathfinder num_draws=100 " + c.method_args
                  + " data file=data.json output file=out.csv refresh=1 "
                  + c.output_args),
              0)
        << err_;
    for (std::size_t p = 0; p < c.json.size(); ++p) {
      SCOPED_TRACE(c.json[p]);
      const std::string row_head
          = "Path [" + std::to_string(p + 1) + "] : Iter      log prob";
      std::size_t rows = 0;
      for (std::size_t at = out_.find(row_head); at != std::string::npos;
           at = out_.find(row_head, at + 1))
        ++rows;
      ASSERT_GT(rows, 1u);
      rapidjson::Document doc;
      doc.Parse<rapidjson::kParseNanAndInfFlag>(
          read_file(dir_ / c.json[p]).c_str());
      ASSERT_FALSE(doc.HasParseError());
      ASSERT_TRUE(doc.IsObject());
      EXPECT_EQ(doc.MemberCount(), rows + 1);
      std::size_t k = 0;
      for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it, ++k) {
        EXPECT_EQ(std::string(it->name.GetString()), std::to_string(k));
        EXPECT_EQ(it->value["iter"].GetUint64(), k);
      }
      if (!c.csv.empty()) {
        EXPECT_EQ(draw_lines(c.csv[p]).size(), 100u);
      }
    }
    // The next case must make its own files.
    for (const std::string& name : c.json)
      fs::remove(dir_ / name);
    for (const std::string& name : c.csv)
      fs::remove(dir_ / name);
  }
}

// The same seed gives the same bytes, timing lines aside; another seed
// does not.
TEST_F(PathfinderE2e, SameSeedGivesTheSameFiles) {
  write("data.json", small_data().json());
  const std::string args
      = "pathfinder num_paths=3 save_single_paths=1 num_draws=100 "
        "num_psis_draws=200 data file=data.json random seed=42 output "
        "file=";
  ASSERT_EQ(run(args + "a.csv"), 0);
  ASSERT_EQ(run(args + "b.csv"), 0);
  for (const char* suffix :
       {".csv", "_path_1.csv", "_path_3.csv", "_path_2.json"})
    EXPECT_EQ(without_times(std::string("a") + suffix),
              without_times(std::string("b") + suffix))
        << suffix;
  ASSERT_EQ(run("pathfinder num_paths=3 num_draws=100 num_psis_draws=200 "
                "data file=data.json random seed=43 output file=c.csv"),
            0);
  EXPECT_NE(draw_lines("a.csv"), draw_lines("c.csv"));
}

}  // namespace

#endif
