/*
 * Calls a table of single-chain HMC services with the same model, settings and writers and checks
 * the status, the row counts, the start of the header and whether an adapted metric was recorded.
 * Each table row pairs a name with a closure that binds the inputs and takes the three output
 * writers. The names steer the checks: the loop derives what to expect from the prefix "nuts" and
 * from the words "adapt" and "metric writer". A new row therefore has to follow the same naming,
 * or it is tested against the wrong expectation.
 */
#include "../model/data/svc_test_models.hpp"
#include "fake_samplers.hpp"

#include "vela/services/error_codes.hpp"
#include "vela/services/sample/hmc_services.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using sample_test::recording_structured_writer;
using svc_test::map_context;
using svc_test::recording_logger;
using svc_test::recording_writer;
using vela::services::return_code;
namespace svc = vela::services::sample;

// The logger is shared by all the services called in a test, so one look at its error lines at the
// end covers them all.
struct ServiceTest : ::testing::Test {
  static void SetUpTestSuite() { vela::math::init_threadpool_tbb(); }
  vela::model::model_base& model = svc_test::pair3_model();
  recording_logger logger;
  vela::callbacks::interrupt interrupt;
};

// Every named single-chain entry with 20 warm-up and 30 kept draws: each
// runs to the end (status 0, a header and 30 rows) from the same inputs.
TEST_F(ServiceTest, EverySingleChainEntryRunsToItsEnd) {
  // Holds no variables, so no service is handed initial values.
  map_context init;
  map_context diag_metric, dense_metric;
  // The two contexts describe the same metric: three diagonal entries here, and the 3 by 3 matrix
  // with those entries and zeros elsewhere below. The matrix is symmetric, so the storage order of
  // its nine values does not matter.
  diag_metric.add_r("inv_metric", {1, 2, 0.5}, {3});
  dense_metric.add_r("inv_metric", {1, 0, 0, 0, 2, 0, 0, 0, 0.5}, {3, 3});
  using entry = std::function<int(recording_writer&, recording_writer&,
                                  recording_structured_writer&)>;
  // The closures capture these locals by reference, which holds because they are all called before
  // the test ends.
  auto& m = model;
  auto& in = interrupt;
  auto& lg = logger;
  // A plain writer, since the initial values are not checked here.
  vela::callbacks::writer iw;
  const std::vector<std::pair<std::string, entry>> entries = {
      {"nuts unit", [&](auto& s, auto& d, auto&) {
         // The unit form has no metric argument. Its third writer is unnamed in the closure
         // because a run without adaptation has no adapted state to record.
         return svc::hmc_nuts_unit_e(m, init, 7, 1, 2, 20, 30, 1, false, 0,
                                     0.5, 0, 10, in, lg, iw, s, d);
       }},
      {"nuts diag", [&](auto& s, auto& d, auto&) {
         return svc::hmc_nuts_diag_e(m, init, diag_metric, 7, 1, 2, 20, 30, 1,
                                     false, 0, 0.5, 0, 10, in, lg, iw, s, d);
       }},
      {"nuts dense", [&](auto& s, auto& d, auto&) {
         return svc::hmc_nuts_dense_e(m, init, dense_metric, 7, 1, 2, 20, 30,
                                      1, false, 0, 0.5, 0, 10, in, lg, iw, s,
                                      d);
       }},
      {"nuts unit adapt", [&](auto& s, auto& d, auto& w) {
         // The argument list is shorter than in the diagonal and dense adaptive forms: there is no
         // metric and the three integers 5, 5, 5 are absent.
         return svc::hmc_nuts_unit_e_adapt(m, init, 7, 1, 2, 20, 30, 1, false,
                                           0, 0.5, 0, 10, 0.8, 0.05, 0.75, 10,
                                           in, lg, iw, s, d, w);
       }},
      {"nuts diag adapt", [&](auto& s, auto& d, auto& w) {
         return svc::hmc_nuts_diag_e_adapt(
             m, init, diag_metric, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 10,
             0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, s, d, w);
       }},
      {"nuts dense adapt", [&](auto& s, auto& d, auto& w) {
         return svc::hmc_nuts_dense_e_adapt(
             m, init, dense_metric, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 10,
             0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, s, d, w);
       }},
      {"static unit", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_unit_e(m, init, 7, 1, 2, 20, 30, 1, false, 0,
                                       0.5, 0, 1, in, lg, iw, s, d);
       }},
      {"static diag", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_diag_e(m, init, diag_metric, 7, 1, 2, 20, 30,
                                       1, false, 0, 0.5, 0, 1, in, lg, iw, s,
                                       d);
       }},
      {"static diag default", [&](auto& s, auto& d, auto&) {
         // The overload without a metric context. Leaving the argument out selects it, and the
         // remaining arguments stay as in the row above.
         return svc::hmc_static_diag_e(m, init, 7, 1, 2, 20, 30, 1, false, 0,
                                       0.5, 0, 1, in, lg, iw, s, d);
       }},
      {"static dense", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_dense_e(m, init, dense_metric, 7, 1, 2, 20,
                                        30, 1, false, 0, 0.5, 0, 1, in, lg,
                                        iw, s, d);
       }},
      {"static dense default", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_dense_e(m, init, 7, 1, 2, 20, 30, 1, false, 0,
                                        0.5, 0, 1, in, lg, iw, s, d);
       }},
      {"static unit adapt", [&](auto& s, auto& d, auto&) {
         // This overload takes no metric writer, so metric_out must stay empty although the run
         // adapts. The loop checks that.
         return svc::hmc_static_unit_e_adapt(m, init, 7, 1, 2, 20, 30, 1,
                                             false, 0, 0.5, 0, 1, 0.8, 0.05,
                                             0.75, 10, in, lg, iw, s, d);
       }},
      {"static diag adapt", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_diag_e_adapt(
             m, init, diag_metric, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1,
             0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, s, d);
       }},
      {"static diag adapt default", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_diag_e_adapt(
             m, init, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1, 0.8, 0.05,
             0.75, 10, 5, 5, 5, in, lg, iw, s, d);
       }},
      {"static dense adapt", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_dense_e_adapt(
             m, init, dense_metric, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1,
             0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, s, d);
       }},
      {"static dense adapt default", [&](auto& s, auto& d, auto&) {
         return svc::hmc_static_dense_e_adapt(
             m, init, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1, 0.8, 0.05,
             0.75, 10, 5, 5, 5, in, lg, iw, s, d);
       }},
      // The forms that save the adapted state.
      {"static unit adapt, metric writer", [&](auto& s, auto& d, auto& w) {
         // The same call as "static unit adapt" with the metric writer appended; that last
         // argument alone selects the overload which records.
         return svc::hmc_static_unit_e_adapt(m, init, 7, 1, 2, 20, 30, 1,
                                             false, 0, 0.5, 0, 1, 0.8, 0.05,
                                             0.75, 10, in, lg, iw, s, d, w);
       }},
      {"static diag adapt, metric writer", [&](auto& s, auto& d, auto& w) {
         return svc::hmc_static_diag_e_adapt(
             m, init, diag_metric, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1,
             0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, s, d, w);
       }},
      {"static diag adapt default, metric writer",
       [&](auto& s, auto& d, auto& w) {
         // Leaves out the metric context but passes the writer, so the default starting metric and
         // the recording of the adapted one are exercised together.
         return svc::hmc_static_diag_e_adapt(
             m, init, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1, 0.8, 0.05,
             0.75, 10, 5, 5, 5, in, lg, iw, s, d, w);
       }},
      {"static dense adapt, metric writer", [&](auto& s, auto& d, auto& w) {
         return svc::hmc_static_dense_e_adapt(
             m, init, dense_metric, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1,
             0.8, 0.05, 0.75, 10, 5, 5, 5, in, lg, iw, s, d, w);
       }},
      {"static dense adapt default, metric writer",
       [&](auto& s, auto& d, auto& w) {
         return svc::hmc_static_dense_e_adapt(
             m, init, 7, 1, 2, 20, 30, 1, false, 0, 0.5, 0, 1, 0.8, 0.05,
             0.75, 10, 5, 5, 5, in, lg, iw, s, d, w);
       }},
  };
  for (const auto& [name, run] : entries) {
    // Fresh writers for each row, otherwise the counts below would add up over the table.
    recording_writer sample_out, diag_out;
    recording_structured_writer metric_out;
    EXPECT_EQ(run(sample_out, diag_out, metric_out), return_code::OK) << name;
    // Equal to the sampling count: the 20 warm-up draws are not saved, so a service that wrote
    // them would give 50 rows.
    EXPECT_EQ(sample_out.values.size(), 30u) << name;
    EXPECT_EQ(diag_out.values.size(), 30u) << name;
    // rfind with start position 0 can match only at the front, so this is a prefix test.
    const bool nuts = name.rfind("nuts", 0) == 0;
    const bool adaptive = name.find("adapt") != std::string::npos;
    // Adaptive NUTS writes the adapted metric record, and adaptive static
    // HMC when it is given a metric writer.
    const bool saves
        = adaptive
          && (nuts || name.find("metric writer") != std::string::npos);
    // Checks both directions: "nuts unit adapt" must have recorded something, while "nuts unit"
    // and "static diag adapt" must have left the writer empty.
    EXPECT_EQ(metric_out.calls.empty(), !saves) << name;
    // Compares only the start of the header, again with rfind at position 0. The fourth column
    // tells the families apart, treedepth__ for NUTS and int_time__ for static HMC; the columns
    // after it are left open.
    EXPECT_EQ(sample_out.lines.at(0).rfind(
                  nuts ? "names:lp__,accept_stat__,stepsize__,treedepth__"
                       : "names:lp__,accept_stat__,stepsize__,int_time__",
                  0),
              0u)
        << name;
  }
  // Placed after the loop, so one error line from any service fails the test, even if that service
  // returned OK.
  EXPECT_TRUE(logger.at("error").empty());
}

}  // namespace
