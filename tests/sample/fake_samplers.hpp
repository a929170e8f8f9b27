#ifndef TESTS_SAMPLE_FAKE_SAMPLERS_HPP
#define TESTS_SAMPLE_FAKE_SAMPLERS_HPP

// Samplers whose every output is known in advance, for the tests of the
// draw writer, the transition loop and the run drivers.

#include "vela/callbacks/structured_writer.hpp"
#include "vela/mcmc/base_mcmc.hpp"
#include "vela/mcmc/sample.hpp"

#include <Eigen/Dense>

#include <stdexcept>
#include <string>
#include <vector>

namespace sample_test {

/** Each transition adds 1 to every coordinate and counts itself: the k-th
    transition returns lp = -k and accept_stat = 1/k, and its one sampler
    column "calls__" reads k. Diagnostics: "d_" before each name, value q. */
class counting_sampler : public vela::mcmc::base_mcmc {
 public:
  int calls = 0;
  std::string state_line = "state";

  vela::mcmc::sample transition(vela::mcmc::sample& s,
                                vela::callbacks::logger&) override {
    ++calls;
    Eigen::VectorXd q = s.cont_params().array() + 1.0;
    return vela::mcmc::sample(q, -calls, 1.0 / calls);
  }
  void get_sampler_param_names(std::vector<std::string>& names) override {
    names.push_back("calls__");
  }
  void get_sampler_params(std::vector<double>& values) override {
    values.push_back(calls);
  }
  void write_sampler_state(vela::callbacks::writer& w) override {
    w(state_line);
  }
  void get_sampler_diagnostic_names(std::vector<std::string>& model_names,
                                    std::vector<std::string>& names) override {
    for (const auto& n : model_names)
      names.push_back("d_" + n);
  }
  void get_sampler_diagnostics(std::vector<double>& values) override {
    values.push_back(calls);
  }
};

/** The interface the adaptive run driver uses, over the counting sampler:
    a point with a position, a step-size search that may fail, adaptation
    that is engaged and disengaged, and a one-member metric record. */
class adaptive_counting_sampler : public counting_sampler {
 public:
  struct point {
    Eigen::VectorXd q;
  };
  bool fail_init_stepsize = false;
  bool adapting = false;
  std::vector<std::string> calls_log;

  point& z() { return z_; }
  void engage_adaptation() {
    adapting = true;
    calls_log.push_back("engage");
  }
  void disengage_adaptation() {
    adapting = false;
    calls_log.push_back("disengage");
  }
  void init_stepsize(vela::callbacks::logger&) {
    calls_log.push_back("init_stepsize");
    if (fail_init_stepsize)
      throw std::runtime_error(
          "Posterior is improper. Please check your model.");
  }
  void write_sampler_state_struct(vela::callbacks::structured_writer& w) {
    calls_log.push_back("state_struct");
    w.begin_record();
    w.write("stepsize", 0.5);
    w.end_record();
  }

 private:
  point z_;
};

/** A structured writer that records its calls as text. */
struct recording_structured_writer : vela::callbacks::structured_writer {
  std::vector<std::string> calls;
  void begin_record() override { calls.push_back("begin"); }
  void end_record() override { calls.push_back("end"); }
  void write(const std::string& key, double value) override {
    calls.push_back(key + "=" + std::to_string(value));
  }
};

}  // namespace sample_test

#endif
