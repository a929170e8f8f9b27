// Single-path Pathfinder on the pair model and on scripted models.

#include "../model/data/svc_test_models.hpp"
#include "../support/posterior_stats.hpp"
#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/services/pathfinder/single.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using csv_writer = vela::callbacks::unique_stream_writer<std::ostream>;
using json_writer = vela::callbacks::json_writer<std::ostream>;

struct single_run {
  int status = -1;
  std::string csv, json;
  svc_test::recording_logger logger;
};

struct settings {
  int history_size = 5;
  int num_elbo_draws = 25;
  int num_draws = 100;
  int refresh = 1;
  bool save = true;
  bool calculate_lp = true;
  int max_iters = 1000;
};

single_run run_single(vela::model::model_base& model,
                      const vela::io::var_context& init, const settings& s,
                      unsigned int seed = 7u) {
  single_run r;
  auto csv_stream = std::make_unique<std::stringstream>();
  auto json_stream = std::make_unique<std::stringstream>();
  std::stringstream* csv_ptr = csv_stream.get();
  std::stringstream* json_ptr = json_stream.get();
  csv_writer draws(std::unique_ptr<std::ostream>(std::move(csv_stream)),
                   "# ");
  json_writer diag(std::unique_ptr<std::ostream>(std::move(json_stream)));
  vela::callbacks::interrupt interrupt;
  vela::callbacks::writer init_writer;
  r.status = vela::services::pathfinder::pathfinder_lbfgs_single<false>(
      model, init, seed, 1u, 2.0, s.history_size, 1e-3, 1e-12, 1e4, 1e-8,
      1e3, 1e-8, s.max_iters, s.num_elbo_draws, s.num_draws, s.save,
      s.refresh, interrupt, r.logger, init_writer, draws, diag,
      s.calculate_lp);
  r.csv = csv_ptr->str();
  r.json = json_ptr->str();
  return r;
}

TEST(SinglePath, RunsOnThePairModel) {
  svc_test::map_context empty;
  settings s;
  const single_run r = run_single(svc_test::pair3_model(), empty, s);
  EXPECT_EQ(r.status, 0);
  std::cout << r.csv.substr(0, 2000) << "\n" << r.json.substr(0, 3000) << "\n";
  for (auto& e : r.logger.entries)
    std::cout << e.first << ": " << e.second << "\n";
}

}  // namespace
