// Running out of memory is reported once, by the driver: every service and
// loader on the way to it lets std::bad_alloc pass, unlogged and
// unconverted, whether it comes plain or as the model's located exception.

#include "../model/data/svc_test_models.hpp"
#include "../sample/fake_samplers.hpp"

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/lang/rethrow_located.hpp"
#include "vela/services/experimental/advi/meanfield.hpp"
#include "vela/services/optimize/lbfgs.hpp"
#include "vela/services/optimize/newton.hpp"
#include "vela/services/pathfinder/multi.hpp"
#include "vela/services/pathfinder/single.hpp"
#include "vela/services/sample/fixed_param.hpp"
#include "vela/services/sample/hmc_services.hpp"
#include "vela/services/sample/standalone_gqs.hpp"
#include "velacli/command_helper.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

using svc_test::map_context;
using svc_test::recording_logger;
using svc_test::recording_writer;
using svc_test::scripted_model;
namespace svc = vela::services::sample;
using context_ptr = std::shared_ptr<vela::io::var_context>;

/** A two-coordinate standard normal that runs out of memory at a chosen
    evaluation of its density (with a gradient, or on values), or wherever
    a test calls run_out(). */
struct out_of_memory_fake {
  explicit out_of_memory_fake(bool located) : located(located) {}

  // Marked noreturn so that a lambda with a double return type can consist of this call alone.
  [[noreturn]] void run_out() const {
    // The compiled model wraps what its statements throw with their place.
    if (located)
      throw vela::lang::located_exception<std::bad_alloc>(
          "Exception: std::bad_alloc (in 'pair_demo.vela', line 22, column 2 "
          "to column 44)",
          "bad_alloc");
    throw std::bad_alloc();
  }

  const bool located;
  // The evaluation, counted from 1, that runs out; 0 for none.
  int gradient_at = 0;
  int value_at = 0;
  // Running totals of the two kinds of evaluation, kept apart so that one kind does not move the
  // other towards its trigger.
  int gradients = 0;
  int values = 0;
  // The lambda keeps this, so the fake must stay where it was built; the cases take it by
  // reference. The 2 is the number of coordinates.
  scripted_model model{
      2, [this](const std::vector<double>& x, bool propto, bool jacobian,
                std::vector<double>* g, std::ostream* msgs) {
        // A non-null g means that a gradient is wanted. The counter is raised before the
        // comparison, so the first call compares 1 and a trigger of 0 is already behind. With
        // gradient_at = 2 the first gradient call returns the normal density and the second
        // throws, however many value calls came between.
        if (g != nullptr ? ++gradients == gradient_at : ++values == value_at)
          run_out();
        return svc_test::std_normal(x, propto, jacobian, g, msgs);
      }};
  recording_logger logger;
  vela::callbacks::interrupt interrupt;
  vela::callbacks::writer init_writer;
  recording_writer sample_writer, diagnostic_writer;
  sample_test::recording_structured_writer metric_writer;
};

/** A metric file whose values cannot be held in memory. */
struct unreadable_metric : map_context {
  // A complete 2 by 2 entry is stored, so the name and shape can be found and the failure comes
  // only when the values are read.
  explicit unreadable_metric(const out_of_memory_fake& fake) : fake(fake) {
    add_r("inv_metric", {1, 0, 0, 1}, {2, 2});
  }
  std::vector<double> vals_r(const std::string& name) const override {
    if (name == "inv_metric")
      fake.run_out();
    return map_context::vals_r(name);
  }
  // A reference, so the fake must outlive the metric; the case below builds the metric as a
  // temporary inside the call.
  const out_of_memory_fake& fake;
};

// Runs the dense-metric sampler without adaptation. Triggers and hooks of the fake must be set
// before the call, because sampling has finished or thrown by the time it returns.
int nuts_dense(out_of_memory_fake& f, const vela::io::var_context& metric) {
  map_context init;
  return svc::hmc_nuts_dense_e(f.model, init, metric, 7, 1, 2, 20, 30, 1,
                               false, 0, 0.5, 0, 10, f.interrupt, f.logger,
                               f.init_writer, f.sample_writer,
                               f.diagnostic_writer);
}

map_context identity_metric() {
  map_context metric;
  metric.add_r("inv_metric", {1, 0, 0, 1}, {2, 2});
  return metric;
}

using pathfinder_csv = vela::callbacks::unique_stream_writer<std::ostream>;
using pathfinder_json = vela::callbacks::json_writer<std::ostream>;

struct out_of_memory_case {
  const char* where;
  // Chooses where memory runs out and runs the service or loader.
  std::function<void(out_of_memory_fake&)> run;
};

TEST(OutOfMemory, PassesEveryServiceAndLoaderUnloggedAndUnconverted) {
  // Sets up the TBB thread pool before the services that may run chains or paths in parallel.
  vela::math::init_threadpool_tbb();
  // Each row arms one failure and then runs one service or loader. The place is chosen by a count
  // of evaluations or by a hook, so a change in how often an algorithm evaluates the density can
  // move the failure to another stage than the row's text names.
  const out_of_memory_case cases[] = {
      {"sampling, initial values",
       [](out_of_memory_fake& f) {
         f.gradient_at = 1;
         nuts_dense(f, identity_metric());
       }},
      {"sampling, reading the dense metric",
       [](out_of_memory_fake& f) { nuts_dense(f, unreadable_metric(f)); }},
      {"sampling, a draw's values",
       [](out_of_memory_fake& f) {
         // No evaluation trigger is set here: the failure comes from the hook for writing values,
         // and the density evaluations succeed.
         f.model.on_write_array = [&f] { f.run_out(); };
         nuts_dense(f, identity_metric());
       }},
      {"sampling, the first step-size search",
       [](out_of_memory_fake& f) {
         // One later than in the initial values case, which fails at gradient evaluation 1.
         f.gradient_at = 2;
         map_context init;
         svc::hmc_nuts_dense_e_adapt(
             f.model, init, identity_metric(), 7, 1, 2, 20, 30, 1, false, 0,
             0.5, 0, 10, 0.8, 0.05, 0.75, 10, 5, 5, 5, f.interrupt, f.logger,
             f.init_writer, f.sample_writer, f.diagnostic_writer,
             f.metric_writer);
       }},
      {"sampling, the second of two chains",
       [](out_of_memory_fake& f) {
         // Both chains evaluate the one f.model, so 200 counts their gradients together and not
         // those of each chain.
         f.gradient_at = 200;
         // Both entries point to one empty context, while the vectors of writers hold a separate
         // element for each chain.
         std::vector<context_ptr> inits(2, std::make_shared<map_context>());
         std::vector<vela::callbacks::writer> init_writers(2);
         std::vector<recording_writer> samples(2), diagnostics(2);
         std::vector<sample_test::recording_structured_writer> metrics(2);
         svc::hmc_nuts_diag_e_adapt(f.model, 2, inits, 7, 1, 2, 20, 30, 1,
                                    false, 0, 0.5, 0, 10, 0.8, 0.05, 0.75, 10,
                                    5, 5, 5, f.interrupt, f.logger,
                                    init_writers, samples, diagnostics,
                                    metrics);
       }},
      {"fixed parameters, initial values",
       [](out_of_memory_fake& f) {
         f.gradient_at = 1;
         map_context init;
         svc::fixed_param(f.model, init, 7, 1, 2, 10, 1, 0, f.interrupt,
                          f.logger, f.init_writer, f.sample_writer,
                          f.diagnostic_writer);
       }},
      {"L-BFGS, an iteration",
       [](out_of_memory_fake& f) {
         // Three gradient evaluations succeed, so the optimizer is past its start when the fourth
         // throws.
         f.gradient_at = 4;
         map_context init;
         vela::services::optimize::lbfgs<scripted_model, false>(
             f.model, init, 7, 1, 2, 5, 0.001, 1e-12, 1e4, 1e-8, 1e7, 1e-8,
             2000, false, 0, f.interrupt, f.logger, f.init_writer,
             f.sample_writer);
       }},
      {"Newton, initial values",
       [](out_of_memory_fake& f) {
         f.gradient_at = 1;
         map_context init;
         vela::services::optimize::newton<scripted_model, false>(
             f.model, init, 7, 1, 2, 200, false, f.interrupt, f.logger,
             f.init_writer, f.sample_writer);
       }},
      {"Pathfinder, an ELBO estimate",
       [](out_of_memory_fake& f) {
         // Counts evaluations without a gradient; those the optimizer makes with a gradient leave
         // this trigger alone.
         f.value_at = 3;
         map_context init;
         pathfinder_csv draws;
         pathfinder_json diagnostics;
         vela::services::pathfinder::pathfinder_lbfgs_single<false>(
             f.model, init, 7, 1, 2, 5, 1e-3, 1e-12, 1e4, 1e-8, 1e3, 1e-8,
             1000, 25, 100, true, 0, f.interrupt, f.logger, f.init_writer,
             draws, diagnostics, true);
       }},
      {"Pathfinder, the first of two paths",
       [](out_of_memory_fake& f) {
         // The first gradient evaluation made by either path fails, and the exception has to leave
         // the multi-path service as std::bad_alloc too.
         f.gradient_at = 1;
         std::vector<context_ptr> inits(2, std::make_shared<map_context>());
         std::vector<vela::callbacks::writer> init_writers(2);
         std::vector<pathfinder_csv> draws(2);
         std::vector<pathfinder_json> diagnostics(2);
         pathfinder_csv pooled;
         pathfinder_json no_pooled;
         vela::services::pathfinder::pathfinder_lbfgs_multi(
             f.model, inits, 7, 1, 2, 5, 1e-3, 1e-12, 1e4, 1e-8, 1e3, 1e-8,
             1000, 25, 50, 80, 2, false, 0, f.interrupt, f.logger,
             init_writers, draws, diagnostics, pooled, no_pooled);
       }},
      {"ADVI, a gradient draw",
       [](out_of_memory_fake& f) {
         f.gradient_at = 3;
         map_context init;
         vela::services::experimental::advi::meanfield(
             f.model, init, 7, 1, 2, 1, 100, 1000, 0.01, 1, false, 50, 100,
             100, f.interrupt, f.logger, f.init_writer, f.sample_writer,
             f.diagnostic_writer);
       }},
      {"generated quantities, one draw",
       [](out_of_memory_fake& f) {
         // Names one generated quantity, so that the service has something to compute for a draw.
         f.model.gq_names = {"g"};
         f.model.generate = [&f](boost::random::mixmax&,
                                 const std::vector<double>&,
                                 std::vector<double>&) { f.run_out(); };
         // Three draws of two parameters, one draw to a row.
         vela::services::standalone_generate(
             f.model, Eigen::MatrixXd::Zero(3, 2), 7, f.interrupt, f.logger,
             f.sample_writer);
       }},
      {"generated quantities, unconstraining a draw",
       [](out_of_memory_fake& f) {
         f.model.gq_names = {"g"};
         // The return type must be written out: the body returns nothing, so deduction would give
         // void.
         f.model.unconstrain = [&f](double) -> double { f.run_out(); };
         vela::services::standalone_generate(
             f.model, Eigen::MatrixXd::Zero(3, 2), 7, f.interrupt, f.logger,
             f.sample_writer);
       }},
      {"constrained parameter values",
       [](out_of_memory_fake& f) {
         f.model.unconstrain = [&f](double) -> double { f.run_out(); };
         velacli::unconstrain_params(f.model, {0.5, -1});
       }},
  };
  for (const out_of_memory_case& c : cases) {
    for (bool located : {false, true}) {
      SCOPED_TRACE(std::string(c.where) + (located ? ", located" : ""));
      // A new fake for each run: the counters start at 0, and the log holds the messages of this
      // run alone.
      out_of_memory_fake f(located);
      // This also matches the located form, which derives from std::bad_alloc; an exception
      // converted to an unrelated type fails here.
      EXPECT_THROW(c.run(f), std::bad_alloc);
      // The first error is read for the message only when the check fails, so an empty log is not
      // indexed.
      EXPECT_TRUE(f.logger.at("error").empty()) << f.logger.at("error")[0];
      // The located text contains bad_alloc, so logging it at a level other than error is found
      // too.
      for (const auto& entry : f.logger.entries)
        EXPECT_EQ(entry.second.find("bad_alloc"), std::string::npos)
            << entry.first << ": " << entry.second;
    }
  }
}

}  // namespace
