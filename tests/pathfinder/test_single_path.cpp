// Single-path Pathfinder: its table, records and output draws on the pair
// model, and its failures on scripted models. The checks against the pair
// model's closed form run end to end (test_e2e.cpp).

#include "path_fixture.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using pathfinder_test::path_run;
using pathfinder_test::path_settings;
using pathfinder_test::run_path;


struct table_row {
  std::size_t k;
  std::size_t evals;
  double elbo, best;
};

// The value lines of the progress rows; each row must begin with the full
// header line.
std::vector<table_row> table_rows(const path_run& r) {
  const std::string header
      = "Path [1] : Iter      log prob        ||dx||      ||grad||     alpha   "
        "   alpha0      # evals       ELBO    Best ELBO        Notes \n";
  std::vector<table_row> rows;
  for (const std::string& m : r.logger.at("info")) {
    if (m.find("Iter      log prob") == std::string::npos)
      continue;
    EXPECT_EQ(m.substr(0, header.size()), header);
    std::stringstream values(m.substr(header.size()));
    table_row row;
    double skip;
    values >> row.k >> skip >> skip >> skip >> skip >> skip >> row.evals
        >> row.elbo >> row.best;
    rows.push_back(row);
  }
  return rows;
}

bool logged(const path_run& r, const std::string& level,
            const std::string& part) {
  for (const std::string& m : r.logger.at(level))
    if (m.find(part) != std::string::npos)
      return true;
  return false;
}

// With refresh 1 every iteration has a row; "# evals" counts the start
// point and 25 ELBO draws per iteration; the best ELBO is the running
// maximum. The JSON record holds one member per iteration plus "0".
TEST(SinglePath, ProgressRowsAndOneDiagnosticRecordPerIteration) {
  svc_test::map_context no_inits;
  const path_run r = run_path(svc_test::pair3_model(), no_inits);
  ASSERT_EQ(r.status, 0);
  const std::vector<table_row> rows = table_rows(r);
  ASSERT_GE(rows.size(), 2u);
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].k, i + 1);
    EXPECT_EQ(rows[i].evals, 1 + rows[i].k * 25);
    best = std::max(best, rows[i].elbo);
    // The table prints four significant digits.
    EXPECT_NEAR(rows[i].best, best, 1e-3 * std::fabs(best));
  }
  EXPECT_TRUE(logged(r, "info", "Path [1] :Initial log joint density = "));
  EXPECT_TRUE(logged(r, "info", "Path [1] :Best Iter: ["));

  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNanAndInfFlag>(r.json.c_str());
  ASSERT_FALSE(doc.HasParseError());
  ASSERT_EQ(doc.MemberCount(), rows.size() + 1);
  std::size_t key = 0;
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it, ++key) {
    EXPECT_EQ(std::string(it->name.GetString()), std::to_string(key));
    EXPECT_EQ(it->value["iter"].GetUint64(), key);
    if (key == 0)
      continue;
    EXPECT_EQ(it->value["history_size"].GetUint64(), std::min<std::size_t>(key, 5));
    EXPECT_TRUE(it->value["lbfgs_success"].GetBool());
    EXPECT_TRUE(it->value["pathfinder_success"].GetBool());
  }
  // Records "0" and "1" both hold the start point.
  EXPECT_TRUE(doc["0"]["unconstrained_parameters"]
              == doc["1"]["unconstrained_parameters"]);
}

// Refresh 0 is silent; a negative refresh keeps the start and best lines
// but prints no rows; refresh 3 prints the rows of k = 2, 5, 8, ... and
// the last.
TEST(SinglePath, RefreshControlsTheTable) {
  svc_test::map_context no_inits;
  path_settings s;
  const std::size_t iterations = table_rows(
      run_path(svc_test::pair3_model(), no_inits, s)).size();
  struct refresh_case {
    int refresh;
    bool lines;
  };
  for (const refresh_case c : {refresh_case{0, false}, refresh_case{-1, true},
                               refresh_case{3, true}}) {
    SCOPED_TRACE(c.refresh);
    s.refresh = c.refresh;
    const path_run r = run_path(svc_test::pair3_model(), no_inits, s);
    EXPECT_EQ(logged(r, "info", "Initial log joint density"), c.lines);
    EXPECT_EQ(logged(r, "info", "Best Iter: ["), c.lines);
    std::vector<std::size_t> ks;
    for (const table_row& row : table_rows(r))
      ks.push_back(row.k);
    std::vector<std::size_t> expected;
    if (c.refresh > 0)
      for (std::size_t k = 1; k <= iterations; ++k)
        if ((k + 1) % 3 == 0 || k == iterations)
          expected.push_back(k);
    EXPECT_EQ(ks, expected);
  }
}

// num_draws <= num_elbo_draws returns the first ELBO draws of the best
// iterate; more draws follow them. Without calculate_lp the extra draws
// have no model density.
TEST(SinglePath, OutputDrawsComeFromTheBestIterate) {
  svc_test::map_context no_inits;
  path_settings s;
  s.refresh = 0;
  s.num_draws = 40;
  const path_run full = run_path(svc_test::pair3_model(), no_inits, s);
  s.num_draws = 10;
  const path_run few = run_path(svc_test::pair3_model(), no_inits, s);
  ASSERT_EQ(few.csv.rows.size(), 10u);
  ASSERT_EQ(full.csv.rows.size(), 40u);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(few.csv.rows[i], full.csv.rows[i]);
  s.num_draws = 40;
  s.calculate_lp = false;
  const path_run no_lp = run_path(svc_test::pair3_model(), no_inits, s);
  ASSERT_EQ(no_lp.csv.rows.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(std::isnan(no_lp.csv.rows[i][1]), i >= 25) << i;
    EXPECT_EQ(no_lp.csv.rows[i][0], full.csv.rows[i][0]);
  }
}

// Same seed, same bytes, but for the elapsed time.
TEST(SinglePath, SameSeedGivesTheSameOutput) {
  svc_test::map_context no_inits;
  const auto without_time = [](const path_run& r) {
    std::string text;
    std::stringstream in(r.csv.text);
    std::string line;
    while (std::getline(in, line))
      if (line.find("Elapsed Time") == std::string::npos)
        text += line + "\n";
    return text;
  };
  const path_run a = run_path(svc_test::pair3_model(), no_inits);
  const path_run b = run_path(svc_test::pair3_model(), no_inits);
  EXPECT_EQ(without_time(a), without_time(b));
  EXPECT_EQ(a.json, b.json);
  path_settings other;
  other.seed = 8u;
  EXPECT_NE(without_time(a),
            without_time(run_path(svc_test::pair3_model(), no_inits, other)));
}

// -0.5 |x - 1|^2 on every form but the one chosen to fail.
svc_test::scripted_model failing_model(
    std::function<void(const std::vector<double>&, bool propto,
                       bool jacobian, bool differentiable)>
        fail) {
  return svc_test::scripted_model(
      2, [fail](const std::vector<double>& x, bool propto, bool jacobian,
                std::vector<double>* gradient, std::ostream*) {
        fail(x, propto, jacobian, gradient != nullptr);
        double lp = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
          lp -= 0.5 * (x[i] - 1) * (x[i] - 1);
          if (gradient)
            (*gradient)[i] = 1 - x[i];
        }
        return lp;
      });
}

// Each way a path fails: 70, the messages, and a draws file holding at most
// its column names. A start at the mode (1, 1) has gradient 0: the first
// step is the zero step, no pair is stored, so no iterate has an
// approximation (rather than one invented from the initial unit scale).
TEST(SinglePath, FailuresReturnSoftwareErrorWithTheirMessage) {
  svc_test::map_context no_inits;
  svc_test::map_context at_mode;
  at_mode.add_r("x", {1.0, 1.0}, {2});
  path_settings s;
  s.init_radius = 0;
  using logged_line = std::pair<std::string, std::string>;  // level, text
  const std::string stationary
      = "Path [1] :The start point is a stationary point of the log "
        "density, so L-BFGS saw no curvature and there is no normal "
        "approximation to draw from.";
  const std::string none_completed
      = "Path [1] :Failure: None of the LBFGS iterations completed "
        "successfully";
  struct failure_case {
    const char* name;
    std::function<void(const std::vector<double>&, bool, bool, bool)> fail;
    const vela::io::var_context& init;
    std::vector<logged_line> messages;
    bool header;
  };
  const auto never = [](auto&, bool, bool, bool) {};
  const std::vector<failure_case> cases{
      {"initialisation",
       [](auto&, bool, bool, bool) { throw std::domain_error("bad start"); },
       no_inits, {{"error", "Initialization failed."}}, false},
      {"line search at the first iteration",
       [](const std::vector<double>& x, bool, bool, bool) {
         if (x[0] != 0 || x[1] != 0)
           throw std::domain_error("outside");
       },
       no_inits,
       {{"error",
         "Optimization terminated with error: Line search failed to achieve "
         "a sufficient decrease, no more progress can be made Optimization "
         "failed to start, pathfinder cannot be run."}},
       true},
      {"every ELBO draw refused",
       [](auto&, bool propto, bool jacobian, bool differentiable) {
         if (!differentiable && jacobian && !propto)
           throw std::domain_error("refused");
       },
       no_inits, {{"error", none_completed}}, true},
      {"another exception in an ELBO",
       [](auto&, bool propto, bool jacobian, bool differentiable) {
         if (!differentiable && jacobian && !propto)
           throw std::runtime_error("broken model");
       },
       no_inits, {{"error", "broken model"}}, true},
      {"a start at the mode",
       never,
       at_mode,
       {{"warn",
         "Path [1] :Iter: [1] ELBO estimation failed  with error: "
         "taylor_approximation: no step so far has positive curvature "
         "(s . y > 0), so there is no normal approximation."},
        {"error", none_completed},
        {"error", stationary}},
       true},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_test::scripted_model model = failing_model(c.fail);
    const path_run r = run_path(model, c.init, s);
    EXPECT_EQ(r.status, 70);
    for (const logged_line& m : c.messages)
      EXPECT_TRUE(r.logger.has(m.first, m.second)) << m.second;
    // Only the start without a single step is said to be stationary.
    EXPECT_EQ(r.logger.has("error", stationary), &c.init == &at_mode);
    EXPECT_TRUE(r.csv.rows.empty());
    EXPECT_EQ(r.csv.header.size(), c.header ? 4u : 0u);
    if (c.header) {
      // The diagnostic record is closed whatever ended the path.
      rapidjson::Document doc;
      doc.Parse<rapidjson::kParseNanAndInfFlag>(r.json.c_str());
      EXPECT_FALSE(doc.HasParseError()) << r.json;
    }
  }
}

// The runner's instance rethrows an exception of an iteration, after
// recording it, for the runner to handle.
TEST(SinglePath, TupleInstanceRethrowsAfterRecording) {
  svc_test::scripted_model model = failing_model(
      [](auto&, bool propto, bool jacobian, bool differentiable) {
        if (!differentiable && jacobian && !propto)
          throw std::runtime_error("broken model");
      });
  svc_test::map_context no_inits;
  pathfinder_test::memory_writers w;
  vela::callbacks::interrupt interrupt;
  vela::callbacks::writer init_writer;
  svc_test::recording_logger logger;
  EXPECT_THROW(
      vela::services::pathfinder::pathfinder_lbfgs_single<true>(
          model, no_inits, 1u, 1u, 0.0, 5, 1e-3, 1e-12, 1e4, 1e-8, 1e3, 1e-8,
          1000, 25, 100, true, 1, interrupt, logger, init_writer, w.csv,
          w.json, true),
      std::runtime_error);
  EXPECT_TRUE(logger.at("error").empty());
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNanAndInfFlag>(w.json_text->str().c_str());
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_FALSE(doc["1"]["pathfinder_success"].GetBool());
  EXPECT_EQ(std::string(doc["1"]["pathfinder_error"].GetString()),
            "broken model");
}

}  // namespace
