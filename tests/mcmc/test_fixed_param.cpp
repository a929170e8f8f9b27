// The draw record and the fixed-parameter sampler.

#include "mcmc_test_support.hpp"
#include "vela/mcmc/fixed_param_sampler.hpp"
#include "vela/mcmc/sample.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FixedParamSampler, ReturnsTheFirstDrawUnchangedAndHasNoColumns) {
  vela::mcmc::fixed_param_sampler sampler;
  svc_test::recording_logger logger;
  Eigen::VectorXd q(3);
  q << 1.5, -2, 0.25;
  vela::mcmc::sample s(q, 0, 0);
  // Each draw is fed back as the next input, so a change made by one transition would still show
  // in the later comparisons with q.
  for (int i = 0; i < 3; ++i) {
    s = sampler.transition(s, logger);
    EXPECT_EQ(s.cont_params(), q);
    EXPECT_EQ(s.log_prob(), 0);
    EXPECT_EQ(s.accept_stat(), 0);
  }
  EXPECT_TRUE(logger.entries.empty());

  // The vectors start with one entry each, so the checks below catch a sampler that clears its
  // output as well as one that appends to it.
  std::vector<std::string> names{"kept"};
  std::vector<std::string> model_names{"a"};
  std::vector<double> values{1};
  sampler.get_sampler_param_names(names);
  sampler.get_sampler_diagnostic_names(model_names, names);
  sampler.get_sampler_params(values);
  sampler.get_sampler_diagnostics(values);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  EXPECT_EQ(values, std::vector<double>{1});
  svc_test::recording_writer w;
  sampler.write_sampler_state(w);
  EXPECT_TRUE(w.lines.empty());
}

TEST(Sample, RecordsOwnTheirValuesAlsoWhenEmpty) {
  Eigen::VectorXd q(2);
  q << 1, 2;
  vela::mcmc::sample a(q, -1.5, 0.75);
  // Had the record only referred to q, its first value would now read 9 instead of 1.
  q(0) = 9;
  EXPECT_EQ(a.cont_params(0), 1);
  vela::mcmc::sample b = a;
  EXPECT_EQ(b.cont_params(), a.cont_params());
  EXPECT_EQ(b.log_prob(), -1.5);
  EXPECT_EQ(b.accept_stat(), 0.75);
  vela::mcmc::sample empty(Eigen::VectorXd(0), 0, 0);
  vela::mcmc::sample copy = empty;
  // Assignment has to resize in both directions, from 0 values to 2 and back to 0.
  copy = b;
  EXPECT_EQ(copy.size(), 2);
  copy = empty;
  EXPECT_EQ(copy.size(), 0);
}

}  // namespace
