/*
 * Runs the single-path service on a model and hands a test its status, log, CSV and JSON as plain
 * values. run_path passes a path_settings to the service with two writers on string streams, then
 * copies both texts out before those streams are destroyed. parse_csv splits the CSV text into
 * comments, column names and numeric rows.
 */
#ifndef TESTS_PATHFINDER_PATH_FIXTURE_HPP
#define TESTS_PATHFINDER_PATH_FIXTURE_HPP

// Runs single-path Pathfinder in memory and reads back what it wrote.

#include "../model/data/svc_test_models.hpp"
#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/services/pathfinder/single.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pathfinder_test {

using csv_writer = vela::callbacks::unique_stream_writer<std::ostream>;
using json_writer = vela::callbacks::json_writer<std::ostream>;

// run_path forwards each field unchanged; the numeric literals in its service call stay the same
// for every run.
struct path_settings {
  unsigned int seed = 7u;
  double init_radius = 2.0;
  int history_size = 5;
  int max_iters = 1000;
  int num_elbo_draws = 25;
  int num_draws = 100;
  bool save = true;
  int refresh = 1;
  bool calculate_lp = true;
};

/** A CSV file as the draw writer leaves it. */
struct csv_output {
  std::string text;
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
  std::vector<std::string> comments;
};

// The first line without a leading # that has a field becomes the header, so "# a", "x,y", "1,2"
// give one comment, header {x, y} and row {1, 2}. A blank line after the header adds an empty row.
inline csv_output parse_csv(const std::string& text) {
  csv_output out;
  out.text = text;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) {
      out.comments.push_back(line);
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream fs(line);
    std::string field;
    while (std::getline(fs, field, ','))
      fields.push_back(field);
    if (out.header.empty()) {
      out.header = fields;
      continue;
    }
    std::vector<double> row;
    // strtod turns text that is not a number into 0 instead of failing, and reads nan and inf.
    for (const std::string& f : fields)
      row.push_back(std::strtod(f.c_str(), nullptr));
    out.rows.push_back(row);
  }
  return out;
}

/** Two streams that the writers own, read through kept pointers. */
struct memory_writers {
  // Must stay declared before the writers: members initialise in declaration order, and get() has
  // to run before the move empties the unique_ptr.
  std::stringstream* csv_text;
  std::stringstream* json_text;
  csv_writer csv;
  json_writer json;

  memory_writers()
      : memory_writers(std::make_unique<std::stringstream>(),
                       std::make_unique<std::stringstream>()) {}

 private:
  memory_writers(std::unique_ptr<std::stringstream> c,
                 std::unique_ptr<std::stringstream> j)
      : csv_text(c.get()),
        json_text(j.get()),
        csv(std::unique_ptr<std::ostream>(std::move(c)), "# "),
        json(std::unique_ptr<std::ostream>(std::move(j))) {
    // Enough digits that a value read back is the value written.
    csv_text->precision(17);
  }
};

struct path_run {
  // Stays -1 until the service returns.
  int status = -1;
  csv_output csv;
  std::string json;
  svc_test::recording_logger logger;
};

inline path_run run_path(vela::model::model_base& model,
                         const vela::io::var_context& init,
                         const path_settings& s = path_settings()) {
  path_run r;
  memory_writers w;
  vela::callbacks::interrupt interrupt;
  vela::callbacks::writer init_writer;
  r.status = vela::services::pathfinder::pathfinder_lbfgs_single<false>(
      model, init, s.seed, 1u, s.init_radius, s.history_size, 1e-3, 1e-12,
      1e4, 1e-8, 1e3, 1e-8, s.max_iters, s.num_elbo_draws, s.num_draws,
      s.save, s.refresh, interrupt, r.logger, init_writer, w.csv, w.json,
      s.calculate_lp);
  r.csv = parse_csv(w.csv_text->str());
  r.json = w.json_text->str();
  return r;
}

}  // namespace pathfinder_test

#endif
