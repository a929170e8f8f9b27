// End-to-end runs of the built program's optimize and laplace methods on
// the pair model, checked against its closed-form posterior.

#include "../support/files.hpp"
#include "../support/program_runs.hpp"
#include "../support/posterior_stats.hpp"

#include <gtest/gtest.h>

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
using test_support::run_result;
using test_support::without_sanitizer_report;

/** Pair-model data of dimension D, varied per coordinate so that every
    coordinate has its own posterior. */
struct pair_data {
  std::vector<double> y, prior_mean, prior_std, y_std;

  explicit pair_data(int d) {
    for (int i = 0; i < d; ++i) {
      y.push_back(1.5 * std::sin(0.7 * i + 0.3));
      prior_mean.push_back(0.5 * std::cos(1.3 * i));
      prior_std.push_back(0.5 + 0.25 * (i % 7));
      y_std.push_back(0.4 + 0.3 * (i % 5));
    }
  }

  std::string json() const {
    std::stringstream out;
    out.precision(17);
    const auto array = [&out](const std::vector<double>& v) {
      out << "[";
      for (std::size_t i = 0; i < v.size(); ++i)
        out << (i ? ", " : "") << v[i];
      out << "]";
    };
    out << "{\"N\": 1, \"D\": " << y.size() << ", \"y\": ";
    array(y);
    out << ", \"prior_mean\": ";
    array(prior_mean);
    out << ", \"prior_std\": ";
    array(prior_std);
    out << ", \"y_std\": ";
    array(y_std);
    out << "}\n";
    return out.str();
  }

  vela_test::pair_posterior posterior() const {
    return vela_test::pair_posterior(y, prior_mean, prior_std, y_std);
  }

  /** d lp / d theta_i = -(theta_i - mu_i) / s0_i^2 + (y_i - theta_i) / s1_i^2. */
  std::vector<double> grad(const std::vector<double>& theta) const {
    std::vector<double> g;
    for (std::size_t i = 0; i < y.size(); ++i)
      g.push_back(-(theta[i] - prior_mean[i]) / (prior_std[i] * prior_std[i])
                  + (y[i] - theta[i]) / (y_std[i] * y_std[i]));
    return g;
  }

  /** The log density without constants at theta: two quadratic forms. */
  double lp(const std::vector<double>& theta) const {
    double lp = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double a = (theta[i] - prior_mean[i]) / prior_std[i];
      const double b = (y[i] - theta[i]) / y_std[i];
      lp -= 0.5 * (a * a + b * b);
    }
    return lp;
  }
};

const std::string progress_header
    = "    Iter      log prob        ||dx||      ||grad||       alpha      "
      "alpha0  # evals  Notes ";

class OptimizeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = test_support::fresh_test_dir(
        "velacli_optimize_e2e_",
        std::string(info->test_suite_name()) + "." + info->name());
  }
  void TearDown() override {
    if (!HasFailure())
      test_support::remove_test_dir(dir_);
  }

  void write_data(const std::string& name, const pair_data& data) {
    std::ofstream(dir_ / name) << data.json();
  }

  run_result run(const std::string& args) {
    run_result r;
    r.status = test_support::run_program_in(dir_, PAIR_DEMO_EXE, args);
    r.out = read_file(dir_ / "stdout.txt");
    r.err = without_sanitizer_report(read_file(dir_ / "stderr.txt"));
    return r;
  }

  /** The rows of a CSV output after its header, comment lines skipped. */
  std::vector<std::vector<double>> rows(const std::string& name,
                                        std::string* header = nullptr) {
    std::vector<std::vector<double>> out;
    bool seen_header = false;
    for (const std::string& line : lines_of(read_file(dir_ / name))) {
      if (line.empty() || line[0] == '#')
        continue;
      if (!seen_header) {
        seen_header = true;
        if (header)
          *header = line;
        continue;
      }
      out.push_back(numbers(line));
    }
    return out;
  }

  fs::path dir_;
};

/** Each coordinate of the row (lp__ first) within 1e-3 posterior standard
    deviations of the mode, the posterior mean. */
void expect_at_mode(const std::vector<double>& row,
                    const vela_test::pair_posterior& post,
                    const std::string& what) {
  ASSERT_EQ(row.size(), post.mean.size() + 1) << what;
  for (std::size_t i = 0; i < post.mean.size(); ++i)
    EXPECT_NEAR(row[i + 1], post.mean[i], 1e-3 * post.sd[i])
        << what << ", coordinate " << i;
}

std::size_t count_lines(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (const std::string& l : lines_of(text))
    n += l == line;
  return n;
}

}  // namespace

TEST_F(OptimizeE2e, EveryAlgorithmReachesTheClosedFormMode) {
  for (int d : {2, 100}) {
    const pair_data data(d);
    write_data("pair.json", data);
    const vela_test::pair_posterior post = data.posterior();
    for (const char* algorithm : {"lbfgs", "bfgs", "newton"}) {
      for (int jacobian : {0, 1}) {
        const std::string what = std::string(algorithm) + " jacobian="
                                 + std::to_string(jacobian) + " D="
                                 + std::to_string(d);
        const run_result r = run(
            std::string("optimize algorithm=") + algorithm
            + " jacobian=" + std::to_string(jacobian)
            + " data file=pair.json output file=mode.csv sig_figs=12");
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(r.err, "") << what;
        std::string header;
        const auto out = rows("mode.csv", &header);
        ASSERT_EQ(out.size(), 1u) << what;
        expect_at_mode(out[0], post, what);
        EXPECT_EQ(header.rfind("lp__,theta.1,theta.2", 0), 0u) << what;
        EXPECT_NE(r.out.find("\nInitial log joint probability = "),
                  std::string::npos)
            << what;
        if (std::string(algorithm) == "newton") {
          EXPECT_NE(r.out.find("\nIteration  1. Log joint probability = "),
                    std::string::npos)
              << what;
        } else {
          // refresh = 100: the header before the first iteration, and the
          // final iteration's row, then the termination message.
          EXPECT_GE(count_lines(r.out, progress_header), 1u) << what;
          EXPECT_NE(r.out.find("\nOptimization terminated normally: \n  "
                               "Convergence detected: "),
                    std::string::npos)
              << what << "\n" << r.out;
        }
      }
    }
  }
}

TEST_F(OptimizeE2e, SaveIterationsWritesTheStartAndOneRowPerIteration) {
  const pair_data data(10);
  write_data("pair.json", data);
  for (const char* algorithm : {"lbfgs", "bfgs"}) {
    const run_result r
        = run(std::string("optimize algorithm=") + algorithm
              + " save_iterations=1 data file=pair.json output file=path.csv "
                "refresh=1 sig_figs=15");
    ASSERT_EQ(r.status, 0) << r.err;
    // refresh = 1: one header and one row per iteration.
    const std::size_t iterations = count_lines(r.out, progress_header);
    ASSERT_GE(iterations, 2u);
    const auto out = rows("path.csv");
    ASSERT_EQ(out.size(), iterations + 1) << algorithm;
    // The first row is the start, the last the mode.
    EXPECT_NEAR(out.front()[0],
                data.lp(std::vector<double>(out.front().begin() + 1,
                                            out.front().end())),
                1e-12 * std::fabs(out.front()[0]));
    expect_at_mode(out.back(), data.posterior(), algorithm);
  }
}

TEST_F(OptimizeE2e, LaplaceOnTheModeDrawsFromTheClosedFormPosterior) {
  const pair_data data(3);
  write_data("pair.json", data);
  const vela_test::pair_posterior post = data.posterior();
  // save_iterations: the mode must be read from the last row, not the
  // random start in the first.
  ASSERT_EQ(run("optimize save_iterations=1 data file=pair.json "
                "output file=mode.csv sig_figs=15")
                .status,
            0);
  const auto path_rows = rows("mode.csv");
  ASSERT_GE(path_rows.size(), 3u);
  const std::vector<double> mode(path_rows.back().begin() + 1,
                                 path_rows.back().end());

  const int draws = 4000;
  const run_result r
      = run("laplace mode=mode.csv draws=" + std::to_string(draws)
            + " data file=pair.json output file=draws.csv "
              "diagnostic_file=laplace.json sig_figs=15");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The record: the log density at the mode read, a gradient near 0 (the
  // mode is within 1e-3 sd, so |g_d| < 1e-3 sqrt(precision_d)), and
  // minus the diagonal precision as Hessian (finite differences of a
  // linear gradient: rounding only, 1e-7 relative is ample).
  const std::string json = read_file(dir_ / "laplace.json");
  const auto number_after = [&json](const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\" : ");
    EXPECT_NE(at, std::string::npos) << key;
    return json.substr(at + key.size() + 5);
  };
  EXPECT_NEAR(std::stod(number_after("lp_mode")), data.lp(mode), 1e-10);
  {
    std::string g = number_after("gradient");
    g = g.substr(g.find('[') + 1, g.find(']') - g.find('[') - 1);
    const std::vector<double> gradient = numbers(g);
    ASSERT_EQ(gradient.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_LT(std::fabs(gradient[i]), 1e-3 / post.sd[i]) << i;
  }
  {
    std::string h = number_after("Hessian");
    h = h.substr(0, h.find("]\n}"));
    std::vector<double> hessian;
    std::stringstream in(h);
    std::string field;
    while (std::getline(in, field, ',')) {
      const std::size_t start = field.find_first_of("-0123456789");
      hessian.push_back(std::stod(field.substr(start)));
    }
    ASSERT_EQ(hessian.size(), 9u);
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        const double precision = 1 / (post.sd[i] * post.sd[i]);
        EXPECT_NEAR(hessian[3 * i + j], i == j ? -precision : 0.0,
                    1e-7 * precision)
            << i << ", " << j;
      }
  }

  std::string header;
  const auto out = rows("draws.csv", &header);
  EXPECT_EQ(header, "log_p__,log_q__,theta.1,theta.2,theta.3");
  ASSERT_EQ(out.size(), static_cast<std::size_t>(draws));
  std::vector<std::vector<double>> theta(3);
  const double lp_mode = data.lp(mode);
  const std::vector<double> g_mode = data.grad(mode);
  for (const std::vector<double>& row : out) {
    ASSERT_EQ(row.size(), 5u);
    // For a quadratic log density with its exact Hessian,
    //   log p(theta) - log q(theta) = lp(mode) + g(mode) . (theta - mode),
    // the same constant on every row when the mode is exact; the mode
    // read is exact to the optimizer's tolerance, so the small linear
    // term stays.
    double expected = lp_mode;
    for (std::size_t i = 0; i < 3; ++i) {
      expected += g_mode[i] * (row[2 + i] - mode[i]);
      theta[i].push_back(row[2 + i]);
    }
    EXPECT_NEAR(row[0] - row[1], expected, 1e-9 * (1 - row[1]));
  }
  for (std::size_t i = 0; i < 3; ++i) {
    // Centred on the mode read (within 1e-3 sd of the posterior mean,
    // far below the 4 standard errors of 4000 draws).
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_mean(theta[i]),
                                           post.mean[i],
                                           vela_test::mcse_mean(theta[i]))),
              4.0)
        << "mean " << i;
    EXPECT_LT(
        std::fabs(vela_test::z_score(vela_test::sample_variance(theta[i]),
                                     post.sd[i] * post.sd[i],
                                     vela_test::mcse_variance(theta[i]))),
        4.0)
        << "variance " << i;
  }
}

TEST_F(OptimizeE2e, LaplaceFailuresEndTheRunBeforeAnyDraw) {
  const pair_data data(2);
  write_data("pair.json", data);
  ASSERT_EQ(run("optimize data file=pair.json output file=mode.csv").status,
            0);
  const run_result r = run(
      "laplace mode=mode.csv draws=0 data file=pair.json output "
      "file=draws.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Number of draws must be > 0; found draws = 0"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(rows("draws.csv").empty());
}

// A mode whose values are finite but where the density is zero (the prior
// term of theta = +-1e308 overflows) is refused with the file's name
// before any output exists: an earlier output keeps its bytes and no new
// file is made. The gradient of this model cannot overflow where its log
// density is finite: an entry is a_1 + a_2 with a_k = r_k / v_k (residual
// over variance), and the log density holds (a_1^2 v_1 + a_2^2 v_2) / 2
// >= (a_1 + a_2)^2 v_min / 4, where the smallest variance the data allow,
// v_min = 2^-1022, times the largest double is 4: once the entry
// overflows, so does the log density. So every row fails on the log
// density.
TEST_F(OptimizeE2e, LaplaceRefusesAModeWhereTheDensityIsZero) {
  struct mode_case {
    std::string file, text, args;
    std::string message;
    int status;
  };
  const std::string csv = "# method = optimize\nlp__,theta.1,theta.2\n";
  const std::string zero
      = "the log density there is -inf, but must be finite.\n";
  const mode_case cases[] = {
      {"mode.csv", csv + "0,1e308,0.5\n", "", zero, 1},
      {"mode.csv", csv + "0,-1e308,0.5\n", "", zero, 1},
      {"mode.csv", csv + "0,0.5,1e308\n", "jacobian=0", zero, 1},
      {"mode.json", "{\"theta\": [1e308, -1e308]}", "calculate_lp=0", zero,
       1},
  };
  const pair_data data(2);
  write_data("pair.json", data);
  const std::string previous = "# previous run\nlp__,theta.1\n1,2\n";
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.text);
    test_support::write_file(dir_ / c.file, c.text);
    test_support::write_file(dir_ / "draws.csv", previous);
    const run_result r
        = run("laplace mode=" + c.file + " " + c.args
              + " data file=pair.json output file=draws.csv "
                "diagnostic_file=fresh.json");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "Mode from file \"" + c.file + "\": " + c.message);
    EXPECT_EQ(read_file(dir_ / "draws.csv"), previous);
    EXPECT_FALSE(fs::exists(dir_ / "fresh.json"));
  }
}

#endif
