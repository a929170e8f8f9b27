// The meanfield and fullrank services on the compiled pair model, held
// against its closed-form posterior, and their failure statuses.

#include "../support/posterior_stats.hpp"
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

struct run_output {
  int status;
  recording_logger logger;
  recording_writer params;
  recording_writer diagnostics;
};

template <class Model>
std::unique_ptr<run_output> run(family f, Model& model, const settings& s) {
  auto out = std::make_unique<run_output>();
  pair_model_test::test_context no_inits;
  vela::callbacks::interrupt interrupt;
  recording_writer init_writer;
  namespace advi = vela::services::experimental::advi;
  auto* service = f == family::meanfield ? &advi::meanfield<Model>
                                         : &advi::fullrank<Model>;
  out->status = service(model, no_inits, s.seed, 1u, s.init_radius,
                        s.grad_samples, s.elbo_samples, s.max_iterations,
                        s.tol_rel_obj, s.eta, s.adapt, s.adapt_iterations,
                        s.eval_elbo, s.output_samples, interrupt, out->logger,
                        init_writer, out->params, out->diagnostics);
  return out;
}

svc_test::pair_data pair_of_dimension(int dim) {
  if (dim == 2)  // the end-to-end tests' data
    return {{1.5, -0.5}, {0.0, 1.0}, {2.0, 0.5}, {1.0, 3.0}};
  svc_test::pair_data data;
  for (int d = 0; d < dim; ++d) {
    data.y.push_back(2 * std::sin(d + 1.0));
    data.prior_mean.push_back(0.1 * d - 1);
    data.prior_std.push_back(0.5 + 0.25 * (d % 5));
    data.y_std.push_back(0.4 + 0.3 * (d % 7));
  }
  return data;
}

struct fit_case {
  family f;
  int dim;
};

class AdviFitsThePairPosterior : public ::testing::TestWithParam<fit_case> {};

// The pair posterior factorises, so both families contain it and ADVI's
// optimum is the posterior itself; what is left is the ascent's error,
// bounded here by a quarter posterior standard deviation in the mean and
// a quarter in the spread.
TEST_P(AdviFitsThePairPosterior, MeanSpreadDensitiesAndElboTrace) {
  const fit_case c = GetParam();
  const svc_test::pair_data data = pair_of_dimension(c.dim);
  const vela_test::pair_posterior posterior(data.y, data.prior_mean,
                                            data.prior_std, data.y_std);
  std::unique_ptr<vela::model::model_base> model(
      &new_model(data.context(), 0u, nullptr));
  settings s;
  const auto out = run(c.f, *model, s);
  ASSERT_EQ(out->status, 0);

  const auto& rows = out->params.values;
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(s.output_samples) + 1);
  ASSERT_EQ(rows[0].size(), static_cast<std::size_t>(c.dim) + 3);
  EXPECT_EQ(rows[0][0], 0.0);
  EXPECT_EQ(rows[0][1], 0.0);
  EXPECT_EQ(rows[0][2], 0.0);

  const double n = s.output_samples;
  std::vector<double> log_g;
  for (int d = 0; d < c.dim; ++d) {
    const double mean = rows[0][3 + d];
    EXPECT_LT(std::fabs(mean - posterior.mean[d]), 0.25 * posterior.sd[d])
        << "coordinate " << d;
    std::vector<double> draws;
    for (std::size_t i = 1; i < rows.size(); ++i)
      draws.push_back(rows[i][3 + d]);
    const double sd = std::sqrt(vela_test::sample_variance(draws));
    EXPECT_LT(std::fabs(sd / posterior.sd[d] - 1), 0.25) << "coordinate " << d;
    // The draws come from N(mean row, q's covariance): their average sits
    // within Monte Carlo error of the mean row.
    EXPECT_LT(std::fabs(vela_test::z_score(vela_test::sample_mean(draws), mean,
                                           vela_test::mcse_mean(draws))),
              4.0)
        << "coordinate " << d;
  }
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], 0.0);
    const std::vector<double> theta(rows[i].begin() + 3, rows[i].end());
    EXPECT_NEAR(rows[i][1], data.lp_full(theta),
                1e-12 * std::fabs(data.lp_full(theta)) + 1e-12);
    log_g.push_back(rows[i][2]);
  }
  // log_g = -|eta|^2 / 2 with eta ~ N(0, I): mean -D/2, variance D/2.
  EXPECT_LT(std::fabs(vela_test::sample_mean(log_g) + c.dim / 2.0),
            4 * std::sqrt(c.dim / 2.0 / n));

  // The ELBO is at most log p(y). Near the posterior log p(theta, y) -
  // log p(y) = log p(theta | y) varies as -chi^2_D / 2, variance D / 2,
  // which bounds the noise of an estimate of elbo_samples draws. At the
  // tolerances above, KL(q || posterior) is at most about 0.1 per
  // coordinate, which bounds how far below log p(y) the last ELBO may be.
  const auto& trace = out->diagnostics.values;
  ASSERT_EQ(out->diagnostics.lines.front(), "message:iter,time_in_seconds,ELBO");
  ASSERT_FALSE(trace.empty());
  const double se = std::sqrt(c.dim / 2.0 / s.elbo_samples);
  for (std::size_t k = 0; k < trace.size(); ++k) {
    EXPECT_EQ(trace[k][0], static_cast<double>((k + 1) * s.eval_elbo));
    EXPECT_LE(trace[k][2], posterior.log_evidence + 4 * se) << "row " << k;
  }
  EXPECT_GE(trace.back()[2], posterior.log_evidence - 0.1 * c.dim - 4 * se);
}

INSTANTIATE_TEST_SUITE_P(
    PairModel, AdviFitsThePairPosterior,
    ::testing::Values(fit_case{family::meanfield, 2},
                      fit_case{family::meanfield, 20},
                      fit_case{family::fullrank, 2},
                      fit_case{family::fullrank, 20}),
    [](const ::testing::TestParamInfo<fit_case>& info) {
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
  ASSERT_EQ(lines.size(), 3u + 4u);
  EXPECT_EQ(lines[0], "names:lp__,log_p__,log_g__,theta.1,theta.2,theta.3");
  EXPECT_EQ(lines[1], "message:Stepsize adaptation complete.");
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
    s.seed += 1;
    const auto other = run(f, svc_test::pair3_model(), s);
    EXPECT_NE(a->params.values, other->params.values);
  }
}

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
  no_adapt.eta = 0;
  // The first evaluation on doubles (the initial-value search) passes, the
  // ELBO's are rejected.
  auto calls = std::make_shared<int>(0);
  const failure_case cases[] = {
      {"no initial value", advi_test::always_rejects, settings(), 78,
       "Initialization failed.", false},
      {"no starting ELBO",
       advi_test::split_density(advi_test::flat_gradient,
                                [calls](const std::vector<double>&) -> double {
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
  };
  for (const auto& c : cases) {
    scripted_model model(2, c.density);
    const auto out = run(family::meanfield, model, c.s);
    EXPECT_EQ(out->status, c.status) << c.what;
    ASSERT_FALSE(out->logger.at("error").empty()) << c.what;
    EXPECT_EQ(out->logger.at("error").back(), c.error) << c.what;
    EXPECT_EQ(out->params.lines.size(), c.header_written ? 1u : 0u) << c.what;
  }
}

TEST(AdviServices, CountThatIsNotPositiveLeavesTheService) {
  settings s;
  s.output_samples = 0;
  EXPECT_THROW(run(family::meanfield, svc_test::pair3_model(), s),
               std::domain_error);
}

}  // namespace
