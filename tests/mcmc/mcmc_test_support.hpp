#ifndef TESTS_MCMC_MCMC_TEST_SUPPORT_HPP
#define TESTS_MCMC_MCMC_TEST_SUPPORT_HPP

// Doubles for the sampler tests: a generator that returns a scripted
// sequence, the pair model built from chosen data, and a structured writer
// that records its calls.

#include "tests/model/data/svc_test_models.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/lib/vela_math/rev/init_threadpool_tbb.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"

#include <Eigen/Dense>
#include <boost/random/detail/int_float_pair.hpp>
#include <boost/random/normal_distribution.hpp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mcmc_test {

/**
 * A generator with the range of the 61-bit MIXMAX engine whose outputs are
 * chosen by the test. Each uniform [0, 1) draw consumes one output x and is
 * x 2^-61; each standard normal consumes one output (in the ziggurat's
 * first strip). It throws when the script runs out, so a test that scripts
 * exactly the draws it expects also checks that no more are taken.
 */
class scripted_rng {
 public:
  typedef std::uint64_t result_type;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return (std::uint64_t(1) << 61) - 1; }

  result_type operator()() {
    if (next_ >= script_.size())
      throw std::logic_error("scripted_rng: script exhausted");
    return script_[next_++];
  }

  /** A uniform draw of exactly u (u a multiple of 2^-61 in [0, 1)). */
  scripted_rng& uniform(double u) {
    script_.push_back(static_cast<result_type>(std::ldexp(u, 61)));
    return *this;
  }

  /**
   * A standard normal draw near z (0 <= z < 3.4); normal_value() of the
   * same z is the exact value the distribution then returns. The low
   * eight bits choose the strip (0) and the sign (+), the other 53 the
   * fraction f, and the draw is f * table_x[0].
   */
  scripted_rng& normal(double z) {
    script_.push_back((fraction_bits(z) << 8) | 1u);
    return *this;
  }

  static double normal_value(double z) {
    return std::ldexp(static_cast<double>(fraction_bits(z)), -53)
           * boost::random::detail::normal_table<double>::table_x[0];
  }

  std::size_t used() const { return next_; }
  std::size_t size() const { return script_.size(); }

 private:
  static result_type fraction_bits(double z) {
    const double x0 = boost::random::detail::normal_table<double>::table_x[0];
    return static_cast<result_type>(std::llround(std::ldexp(z / x0, 53)));
  }

  std::vector<result_type> script_;
  std::size_t next_ = 0;
};

/** The pair model over the given data (N = 1). */
inline std::unique_ptr<vela::model::model_base> pair_model(
    const svc_test::pair_data& data) {
  vela::math::init_threadpool_tbb();
  return std::unique_ptr<vela::model::model_base>(
      &new_model(data.context(), 0u, nullptr));
}

/**
 * Data whose posterior is N(0, 1) in every coordinate: prior N(0, 2) and
 * y = 0 with variance 2 give precision 1/2 + 1/2 = 1 and mean 0, and the
 * log density without constants is exactly -q'q / 2.
 */
inline svc_test::pair_data standard_normal_data(std::size_t d) {
  svc_test::pair_data data;
  data.y.assign(d, 0.0);
  data.prior_mean.assign(d, 0.0);
  data.prior_std.assign(d, std::sqrt(2.0));
  data.y_std.assign(d, std::sqrt(2.0));
  return data;
}

/** The scripted model -q'q / 2 in n coordinates (gradient -q). */
inline svc_test::scripted_model standard_normal_model(std::size_t n) {
  return svc_test::scripted_model(n, svc_test::std_normal);
}

/** A structured writer that records each call as a line of text. */
struct recording_structured_writer : vela::callbacks::structured_writer {
  std::vector<std::string> calls;
  std::vector<Eigen::VectorXd> vectors;
  std::vector<Eigen::MatrixXd> matrices;

  void begin_record() override { calls.push_back("begin"); }
  void begin_record(const std::string& key) override {
    calls.push_back("begin:" + key);
  }
  void end_record() override { calls.push_back("end"); }
  void write(const std::string& key, double value) override {
    calls.push_back(key + "=" + std::to_string(value));
  }
  void write(const std::string& key, const std::string& value) override {
    calls.push_back(key + "=\"" + value + "\"");
  }
  void write(const std::string& key, const char* value) override {
    calls.push_back(key + "=char*" + value);
  }
  void write(const std::string& key, const Eigen::VectorXd& v) override {
    calls.push_back(key + "=vector");
    vectors.push_back(v);
  }
  void write(const std::string& key, const Eigen::MatrixXd& m) override {
    calls.push_back(key + "=matrix");
    matrices.push_back(m);
  }
};

}  // namespace mcmc_test

#endif
