// The meanfield and fullrank services on the compiled pair model, held
// against its closed-form posterior, and their failure statuses.

#include "pair_fit_checks.hpp"
#include "variational_test_support.hpp"
#include "vela/model/new_model.hpp"
#include "vela/services/experimental/advi/fullrank.hpp"
#include "vela/services/experimental/advi/meanfield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using advi_test::recording_logger;
using advi_test::recording_writer;
using advi_test::scripted_model;

enum class family { meanfield, fullrank };

// Defaults shared by the tests, which copy them and change only what a case needs. With eval_elbo
// = 100 and max_iterations = 10000, a run evaluates the ELBO at most 100 times during the ascent.
struct settings {
  unsigned int seed = 2024;
  double init_radius = 2;
  int grad_samples = 1;
  int elbo_samples = 100;
  int max_iterations = 10000;
  double tol_rel_obj = 0.001;
  double eta = 1;
  bool adapt = true;
  int adapt_iterations = 50;
  int eval_elbo = 100;
  int output_samples = 1000;
};

// What one run leaves behind: the service's return status and everything it logged or wrote. It
// exists only when the service returns, since an exception out of run discards it.
struct run_output {
  int status;
  recording_logger logger;
  recording_writer params;
  recording_writer diagnostics;
};

// Runs the chosen service once with chain id 1 and a context without initial values, so the start
// comes from the random search within init_radius. What goes to the init writer is dropped on
// return. Nothing is caught here, so a service's exception reaches the test.
template <class Model>
std::unique_ptr<run_output> run(family f, Model& model, const settings& s) {
  auto out = std::make_unique<run_output>();
  pair_model_test::test_context no_inits;
  vela::callbacks::interrupt interrupt;
  recording_writer init_writer;
  namespace advi = vela::services::experimental::advi;
  // Both instantiations have the same signature, so the conditional yields one function pointer
  // type and the long argument list is written once.
  auto* service = f == family::meanfield ? &advi::meanfield<Model>
                                         : &advi::fullrank<Model>;
  out->status = service(model, no_inits, s.seed, 1u, s.init_radius,
                        s.grad_samples, s.elbo_samples, s.max_iterations,
                        s.tol_rel_obj, s.eta, s.adapt, s.adapt_iterations,
                        s.eval_elbo, s.output_samples, interrupt, out->logger,
                        init_writer, out->params, out->diagnostics);
  return out;
}

struct fit_case {
  family f;
  int dim;
};

class AdviFitsThePairPosterior : public ::testing::TestWithParam<fit_case> {};

TEST_P(AdviFitsThePairPosterior, MeanSpreadDensitiesAndElboTrace) {
  const fit_case c = GetParam();
  const svc_test::pair_data data = advi_test::pair_of_dimension(c.dim);
  // The factory returns a reference; taking its address hands the object to the unique_ptr, which
  // deletes it through model_base when the test ends.
  std::unique_ptr<vela::model::model_base> model(
      &new_model(data.context(), 0u, nullptr));
  settings s;
  const auto out = run(c.f, *model, s);
  ASSERT_EQ(out->status, 0);
  // The service writes one row more than the draws asked for, 1001 with the defaults.
  ASSERT_EQ(out->params.values.size(),
            static_cast<std::size_t>(s.output_samples) + 1);
  const auto& trace = out->diagnostics.values;
  ASSERT_EQ(out->diagnostics.lines.front(), "message:iter,time_in_seconds,ELBO");
  std::vector<double> elbos;
  for (std::size_t k = 0; k < trace.size(); ++k) {
    // The trace has a row for each evaluation and none for iteration 0: row 0 is iteration 100,
    // row 1 is 200. Column 1 is elapsed time, which varies between runs and is left unchecked.
    EXPECT_EQ(trace[k][0], static_cast<double>((k + 1) * s.eval_elbo));
    elbos.push_back(trace[k][2]);
  }
  advi_test::expect_pair_fit(data, out->params.values, elbos, s.elbo_samples,
                             1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    PairModel, AdviFitsThePairPosterior,
    ::testing::Values(fit_case{family::meanfield, 2},
                      fit_case{family::meanfield, 20},
                      fit_case{family::fullrank, 2},
                      fit_case{family::fullrank, 20}),
    [](const ::testing::TestParamInfo<fit_case>& info) {
      // Test names must be unique and free of punctuation, so family and dimension are joined
      // directly, as in MeanfieldD20.
      return std::string(info.param.f == family::meanfield ? "Meanfield"
                                                           : "Fullrank")
             + "D" + std::to_string(info.param.dim);
    });

TEST(AdviServices, WriteBannerHeaderAndAdaptationNotes) {
  settings s;
  s.max_iterations = 200;
  s.output_samples = 3;
  const auto out = run(family::fullrank, svc_test::pair3_model(), s);
  ASSERT_EQ(out->status, 0);
  const std::vector<std::string> info = out->logger.at("info");
  // Guards the begin() + 7 range below, which would run past the end of a shorter log.
  ASSERT_GE(info.size(), 7u);
  const std::string rule(60, '-');
  EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + 7),
            (std::vector<std::string>{
                rule, "EXPERIMENTAL ALGORITHM:",
                "  This procedure has not been thoroughly tested and may be "
                "unstable",
                "  or buggy. The interface is subject to change.", rule, "",
                ""}));
  EXPECT_EQ(info.back(), "COMPLETED.");
  EXPECT_EQ(info[info.size() - 2],
            "Drawing a sample of size 3 from the approximate posterior... ");
  const auto& lines = out->params.lines;
  // Three lines come before the values: the names and two adaptation messages. Then follow
  // output_samples + 1 = 4 rows of values.
  ASSERT_EQ(lines.size(), 3u + 4u);
  EXPECT_EQ(lines[0], "names:lp__,log_p__,log_g__,theta.1,theta.2,theta.3");
  EXPECT_EQ(lines[1], "message:Stepsize adaptation complete.");
  // rfind from position 0 returns 0 only if the line starts with the prefix. The chosen eta is
  // left open because it comes from the adaptation's noisy ELBO estimates.
  EXPECT_EQ(lines[2].rfind("message:eta = ", 0), 0u) << lines[2];
  EXPECT_EQ(out->logger.at("error"), std::vector<std::string>{});

  // Without adaptation the header goes straight to the rows.
  s.adapt = false;
  const auto plain = run(family::meanfield, svc_test::pair3_model(), s);
  ASSERT_EQ(plain->status, 0);
  ASSERT_EQ(plain->params.lines.size(), 1u + 4u);
  EXPECT_EQ(plain->params.lines[1], "values");
}

TEST(AdviServices, SameSeedSameDrawsOtherSeedOtherDraws) {
  settings s;
  s.max_iterations = 500;
  s.output_samples = 20;
  for (family f : {family::meanfield, family::fullrank}) {
    const auto a = run(f, svc_test::pair3_model(), s);
    const auto b = run(f, svc_test::pair3_model(), s);
    EXPECT_EQ(a->params.values, b->params.values);
    // The change carries over to the next family: meanfield compares seeds 2024 and 2025, fullrank
    // 2025 and 2026. Each comparison stays within one family, so this does no harm.
    s.seed += 1;
    const auto other = run(f, svc_test::pair3_model(), s);
    EXPECT_NE(a->params.values, other->params.values);
  }
}

// One failing run and its expected outcome. Status 78 stands for a failed search for initial
// values, 70 for a failure after it. header_written tells whether the names line was already out
// by then.
struct failure_case {
  const char* what;
  scripted_model::density_fn density;
  settings s;
  int status;
  const char* error;
  bool header_written;
};

TEST(AdviServices, FailuresReturnTheirStatusAfterLoggingTheReason) {
  settings no_adapt;
  no_adapt.adapt = false;
  // With adaptation off, this eta goes to the ascent unchanged, and the ascent's own check rejects
  // it.
  no_adapt.eta = 0;
  // The first evaluation on doubles (the initial-value search) passes, the
  // ELBO's are rejected.
  auto calls = std::make_shared<int>(0);
  // The gradient of the initial-value search passes, the ascent's fail.
  auto grad_calls = std::make_shared<int>(0);
  settings plain = no_adapt;
  plain.eta = 1;
  const failure_case cases[] = {
      {"no initial value", advi_test::always_rejects, settings(), 78,
       "Initialization failed.", false},
      {"no starting ELBO",
       advi_test::split_density(advi_test::flat_gradient,
                                [calls](const std::vector<double>&) -> double {
                                  // The count is held by shared_ptr because the density is copied
                                  // into the case and again into the model, and all copies must
                                  // advance one counter. It is never reset, so the density serves
                                  // a single run: a second would already be rejected in the
                                  // initial-value search.
                                  if ((*calls)++ > 0)
                                    throw std::domain_error("no");
                                  return 0;
                                }),
       settings(), 70,
       "vela::variational::advi::adapt_eta: Cannot compute ELBO using the "
       "initial variational distribution. Your model may be either severely "
       "ill-conditioned or misspecified.",
       true},
      {"a step size that is not positive", svc_test::std_normal, no_adapt, 70,
       "vela::variational::advi::stochastic_gradient_ascent: Eta stepsize is "
       "0, but must be positive!",
       true},
      {"every gradient of the ascent is rejected",
       advi_test::split_density(
           [grad_calls](const std::vector<double>&, std::vector<double>& g) {
             if ((*grad_calls)++ > 0)
               throw std::domain_error("no");
             // Keeps the length and zeroes the entries, the gradient of a constant density.
             g.assign(g.size(), 0.0);
           },
           [](const std::vector<double>&) { return 0.0; }),
       plain, 70,
       "vela::variational::normal_meanfield::calc_grad: The number of "
       "dropped evaluations has reached its maximum amount (10). Your model "
       "may be either severely ill-conditioned or misspecified.",
       true},
  };
  for (const auto& c : cases) {
    scripted_model model(2, c.density);
    const auto out = run(family::meanfield, model, c.s);
    EXPECT_EQ(out->status, c.status) << c.what;
    // Stops before back() is called on an empty vector, which is undefined.
    ASSERT_FALSE(out->logger.at("error").empty()) << c.what;
    EXPECT_EQ(out->logger.at("error").back(), c.error) << c.what;
    // Exactly one line means the names were written but no adaptation message or draw followed.
    EXPECT_EQ(out->params.lines.size(), c.header_written ? 1u : 0u) << c.what;
  }
}

// Unlike the failures above, a bad count is not turned into a status: the engine's constructor
// throws domain_error, which passes through the service and run to the caller.
TEST(AdviServices, CountThatIsNotPositiveLeavesTheService) {
  settings s;
  s.output_samples = 0;
  EXPECT_THROW(run(family::meanfield, svc_test::pair3_model(), s),
               std::domain_error);
}

}  // namespace
