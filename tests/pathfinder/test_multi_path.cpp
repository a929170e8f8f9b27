// Multi-path Pathfinder: pooling, importance resampling and path failures.

#include "../model/data/svc_test_models.hpp"
#include "path_fixture.hpp"
#include "vela/lib/vela_math/rev/init_threadpool_tbb.hpp"
#include "vela/services/pathfinder/multi.hpp"
#include "vela/services/pathfinder/write_pooled_draws.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using pathfinder_test::csv_output;
using pathfinder_test::memory_writers;
using pathfinder_test::parse_csv;
using svc_test::recording_logger;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Pooled draws whose third row is the column's own index, so that a
// written row says which column it came from.
Eigen::MatrixXd tagged_pool(Eigen::Index columns) {
  Eigen::MatrixXd pooled(3, columns);
  for (Eigen::Index j = 0; j < columns; ++j)
    pooled.col(j) << -1.0, -2.0, static_cast<double>(j);
  return pooled;
}

struct pooled_run {
  csv_output csv;
  recording_logger logger;
  std::multiset<int> chosen;
};

pooled_run write_pool(const Eigen::MatrixXd& pooled,
                      const Eigen::ArrayXd& ratios, bool resample,
                      int num_psis_draws) {
  pooled_run r;
  memory_writers w;
  vela::services::pathfinder::internal::write_pooled_draws(
      pooled, ratios, resample, num_psis_draws, 3u, 1u, 0.25,
      std::chrono::steady_clock::now(), w.csv, r.logger);
  r.csv = parse_csv("header\n" + w.csv_text->str());
  for (const auto& row : r.csv.rows)
    r.chosen.insert(static_cast<int>(row[2]));
  return r;
}

// The smoothed tail of N pooled draws: trunc(min(3 sqrt(N), 0.2 N)).
TEST(WritePooledDraws, TailLengthIsTheSmallerOfThreeRootNAndAFifth) {
  using vela::services::pathfinder::internal::psis_tail_length;
  EXPECT_EQ(psis_tail_length(4000), 189);  // 3 sqrt(4000) = 189.7
  EXPECT_EQ(psis_tail_length(100), 20);    // 0.2 N = 20 < 30
  EXPECT_EQ(psis_tail_length(200), 40);    // 0.2 N = 40 < 42.4
  EXPECT_EQ(psis_tail_length(24), 4);      // too short to smooth
  EXPECT_EQ(psis_tail_length(1), 0);
}

// Without resampling every pooled draw is written once, in order, with the
// one-line timing block.
TEST(WritePooledDraws, WithoutResamplingWritesEveryDrawOnce) {
  const Eigen::MatrixXd pooled = tagged_pool(30);
  const pooled_run r = write_pool(pooled, Eigen::ArrayXd(0), false, 1000);
  ASSERT_EQ(r.csv.rows.size(), 30u);
  for (int j = 0; j < 30; ++j)
    EXPECT_EQ(r.csv.rows[j][2], j);
  EXPECT_EQ(r.csv.comments, (std::vector<std::string>{
                                "# ", "# Elapsed Time: 0.250000 seconds (Total)",
                                "# "}));
}

// Resampling writes exactly num_psis_draws pooled columns, with
// replacement, in proportion to the weights: here half the draws have
// ratio 0 and half -50 (weight e^-50), so only the first half is drawn.
TEST(WritePooledDraws, ResamplesPooledColumnsByTheirWeights) {
  const Eigen::MatrixXd pooled = tagged_pool(200);
  Eigen::ArrayXd ratios(200);
  for (int j = 0; j < 200; ++j)
    ratios(j) = j < 100 ? -0.01 * (j % 7) : -50.0;
  const pooled_run r = write_pool(pooled, ratios, true, 500);
  ASSERT_EQ(r.csv.rows.size(), 500u);
  for (const auto& row : r.csv.rows)
    EXPECT_EQ(row, std::vector<double>({-1.0, -2.0, row[2]}));
  EXPECT_LT(*r.chosen.rbegin(), 100);
  EXPECT_LT(std::set<int>(r.chosen.begin(), r.chosen.end()).size(), 500u);
  ASSERT_EQ(r.csv.comments.size(), 5u);
  EXPECT_EQ(r.csv.comments[1],
            "# Elapsed Time: 0.250000 seconds (Pathfinders)");
  EXPECT_EQ(r.csv.comments[2].substr(0, 16), "#               ");
  EXPECT_EQ(r.csv.comments[2].substr(r.csv.comments[2].size() - 15),
            " seconds (PSIS)");
  EXPECT_EQ(r.csv.comments[3].substr(r.csv.comments[3].size() - 16),
            " seconds (Total)");
  // The same seed and stream draw the same rows.
  EXPECT_EQ(write_pool(pooled, ratios, true, 500).csv.rows, r.csv.rows);
}

// A NaN ratio belongs to a draw whose model density failed: it must never
// be resampled (with weight 1 it would be the likeliest draw).
TEST(WritePooledDraws, NeverResamplesADrawWithNaNRatio) {
  const Eigen::MatrixXd pooled = tagged_pool(100);
  Eigen::ArrayXd ratios(100);
  for (int j = 0; j < 100; ++j)
    ratios(j) = j % 10 == 0 ? nan : -1.0 - 0.01 * j;
  const pooled_run r = write_pool(pooled, ratios, true, 1000);
  ASSERT_EQ(r.csv.rows.size(), 1000u);
  for (int j : r.chosen)
    EXPECT_NE(j % 10, 0) << j;
}

// Without a finite ratio, or with weights that sum to 0, there is nothing
// to resample by: a warning, and the pooled draws as without resampling.
TEST(WritePooledDraws, FallsBackToThePooledDrawsWithoutUsableWeights) {
  struct fallback_case {
    const char* name;
    std::vector<double> ratios;
    std::string warning;
  };
  const std::vector<fallback_case> cases{
      {"all NaN", {nan, nan, nan, nan, nan, nan, nan, nan},
       "Pareto smoothed importance resampling: no draw has a finite log "
       "density ratio. Returning the pooled draws without resampling."},
      {"all refused", {-inf, -inf, nan, -inf, -inf, -inf, -inf, -inf},
       "Pareto smoothed importance resampling: no draw has a finite log "
       "density ratio. Returning the pooled draws without resampling."},
      {"an infinite ratio", {inf, 1.0, 2.0, 0.5, -1.0, 3.0, 0.0, 1.5},
       "Pareto smoothed importance resampling: the importance weights sum "
       "to 0.000000. Returning the pooled draws without resampling."},
  };
  for (const fallback_case& c : cases) {
    SCOPED_TRACE(c.name);
    const Eigen::ArrayXd ratios
        = Eigen::Map<const Eigen::ArrayXd>(c.ratios.data(), 8);
    const pooled_run r = write_pool(tagged_pool(8), ratios, true, 1000);
    EXPECT_TRUE(r.logger.has("warn", c.warning));
    ASSERT_EQ(r.csv.rows.size(), 8u);
    EXPECT_EQ(r.csv.comments[1], "# Elapsed Time: 0.250000 seconds (Total)");
  }
}

struct multi_run {
  int status = -1;
  csv_output pooled;
  std::vector<csv_output> paths;
  recording_logger logger;
};

multi_run run_multi(vela::model::model_base& model,
                    const std::vector<std::shared_ptr<vela::io::var_context>>&
                        inits,
                    bool psis_resample, bool calculate_lp = true) {
  multi_run r;
  const std::size_t n = inits.size();
  std::vector<memory_writers> path_writers(n);
  std::vector<pathfinder_test::csv_writer> csv;
  std::vector<pathfinder_test::json_writer> json;
  for (auto& w : path_writers) {
    csv.push_back(std::move(w.csv));
    json.push_back(std::move(w.json));
  }
  memory_writers pooled;
  std::vector<vela::callbacks::writer> init_writers(n);
  vela::callbacks::interrupt interrupt;
  r.status = vela::services::pathfinder::pathfinder_lbfgs_multi(
      model, inits, 5u, 1u, 2.0, 5, 1e-3, 1e-12, 1e4, 1e-8, 1e3, 1e-8, 1000,
      25, 50, 80, static_cast<int>(n), true, 1, interrupt, r.logger,
      init_writers, csv, json, pooled.csv, pooled.json, calculate_lp,
      psis_resample);
  r.pooled = parse_csv(pooled.csv_text->str());
  for (auto& w : path_writers)
    r.paths.push_back(parse_csv(w.csv_text->str()));
  return r;
}

// The paths share the one autodiff tape: like the program, the tests run
// them on a scheduler capped to one thread.
class MultiPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vela::math::init_threadpool_tbb(); }
};

std::shared_ptr<vela::io::var_context> no_inits() {
  return std::make_shared<svc_test::map_context>();
}

// theta of the wrong length: the path's initialisation fails.
std::shared_ptr<vela::io::var_context> bad_inits() {
  auto c = std::make_shared<svc_test::map_context>();
  c->add_r("theta", {1.0}, {1});
  return c;
}

// A failed path leaves out exactly its own draws and is named by its
// 0-based index; the others are pooled in path order. Resampled rows are
// pooled rows.
TEST_F(MultiPath, PoolsTheSuccessfulPathsInOrder) {
  auto& model = svc_test::pair3_model();
  for (bool resample : {false, true}) {
    SCOPED_TRACE(resample);
    const multi_run r
        = run_multi(model, {no_inits(), bad_inits(), no_inits()}, resample);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.logger.has("error", "Pathfinder iteration: 1 failed."));
    // The total counts the successful paths' evaluations only.
    std::size_t per_path = 0, total = 0;
    for (const std::string& m : r.logger.at("info")) {
      const std::size_t at = m.find("evaluations: (");
      if (at != std::string::npos)
        per_path += std::stoul(m.substr(at + 14));
      const std::string head = "Total log probability function evaluations:";
      if (m.rfind(head, 0) == 0)
        total = std::stoul(m.substr(head.size()));
    }
    EXPECT_GT(per_path, 0u);
    EXPECT_EQ(total, per_path);
    EXPECT_EQ(r.pooled.header,
              (std::vector<std::string>{"lp_approx__", "lp__", "theta.1",
                                        "theta.2", "theta.3"}));
    EXPECT_EQ(r.paths[0].rows.size(), 50u);
    EXPECT_TRUE(r.paths[1].rows.empty());
    EXPECT_EQ(r.paths[2].rows.size(), 50u);
    std::vector<std::vector<double>> pooled = r.paths[0].rows;
    pooled.insert(pooled.end(), r.paths[2].rows.begin(),
                  r.paths[2].rows.end());
    if (!resample) {
      EXPECT_EQ(r.pooled.rows, pooled);
      continue;
    }
    ASSERT_EQ(r.pooled.rows.size(), 80u);
    for (const auto& row : r.pooled.rows)
      EXPECT_NE(std::find(pooled.begin(), pooled.end(), row), pooled.end());
  }
}

// Every path failing: 70 after the info line, and nothing pooled, not even
// the column names, so that the run has written nothing of its own.
TEST_F(MultiPath, NoSuccessfulPathReturnsSoftwareError) {
  const multi_run r
      = run_multi(svc_test::pair3_model(), {bad_inits(), bad_inits()}, true);
  EXPECT_EQ(r.status, 70);
  EXPECT_TRUE(r.logger.has("info", "No pathfinders ran successfully"));
  EXPECT_TRUE(r.pooled.rows.empty());
  EXPECT_TRUE(r.pooled.header.empty());
  for (const std::string& m : r.logger.at("info"))
    EXPECT_EQ(m.find("Total log probability function evaluations:"),
              std::string::npos);
}

// An exception that a path does not handle ends the loop: logged, 70, no
// draws pooled.
TEST_F(MultiPath, ExceptionOutOfAPathReturnsSoftwareError) {
  svc_test::scripted_model model(
      2, [](const std::vector<double>& x, bool propto, bool jacobian,
            std::vector<double>* gradient, std::ostream*) {
        if (gradient == nullptr && jacobian && !propto)
          throw std::runtime_error("broken model");
        return svc_test::std_normal(x, propto, jacobian, gradient, nullptr);
      });
  const multi_run r = run_multi(model, {no_inits(), no_inits()}, true);
  EXPECT_EQ(r.status, 70);
  EXPECT_TRUE(r.logger.has("error", "broken model"));
  EXPECT_TRUE(r.pooled.rows.empty());
  EXPECT_TRUE(r.paths[1].header.empty());  // never started
}

}  // namespace
