/*
 * Drives one chain through warm-up and sampling. run_phases holds the whole sequence, and
 * run_sampler calls it with empty hooks, while an adaptive driver can pass hooks that act between
 * the phases. One sampler, one sample and one generator serve both phases, so the order of the
 * calls matters. The three timing blocks come last, once both durations are known.
 */
#include "vela/services/util/run_sampler.hpp"

#include "vela/mcmc/sample.hpp"
#include "vela/services/util/generate_transitions.hpp"
#include "vela/services/util/mcmc_writer.hpp"

#include <Eigen/Dense>

#include <chrono>
#include <cstdint>

namespace vela {
namespace services {
namespace util {

namespace internal {

double elapsed_seconds(std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end) {
  const auto ns
      = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start)
            .count();
  // The integer division drops the part below a millisecond before the change to seconds:
  // 1234567890 ns becomes 1234 ms, then 1.234.
  return static_cast<double>(ns / 1000000) / 1000.0;
}

void run_phases(mcmc::base_mcmc& sampler, model::model_base& model,
                const std::vector<double>& cont_vector, int num_warmup,
                int num_samples, int num_thin, int refresh, bool save_warmup,
                boost::random::mixmax& rng, callbacks::interrupt& interrupt,
                callbacks::logger& logger, callbacks::writer& sample_writer,
                callbacks::writer& diagnostic_writer, std::size_t chain_id,
                std::size_t num_chains,
                const std::function<void()>& after_warmup,
                const std::function<void()>& after_state) {
  // A view of cont_vector, not a copy, so no values are duplicated here.
  const Eigen::Map<const Eigen::VectorXd> q0(
      cont_vector.data(), static_cast<Eigen::Index>(cont_vector.size()));
  mcmc_writer writer(sample_writer, diagnostic_writer, logger);
  mcmc::sample s(q0, 0, 0);
  // The headers must precede the first transition: this call also stores the model's column count,
  // by which write_sample_params pads a row whose values the model rejected.
  writer.write_sample_names(s, sampler, model);
  writer.write_diagnostic_names(s, sampler, model);

  // In 64 bits: two valid int counts can sum past the range of int.
  const std::int64_t num_iterations
      = static_cast<std::int64_t>(num_warmup) + num_samples;

  auto start = std::chrono::steady_clock::now();
  // Both calls get the same total but different offsets. With 1000 warm-up and 500 sampling
  // iterations, this one starts at 0 of 1500 and the later one at 1000 of 1500.
  generate_transitions(sampler, num_warmup, 0, num_iterations, num_thin,
                       refresh, save_warmup, true, writer, s, model, rng,
                       interrupt, logger, chain_id, num_chains);
  auto end = std::chrono::steady_clock::now();
  const double warm_delta_t = elapsed_seconds(start, end);
  // The hook runs before the state is written, so a step size it fixes is the one reported.
  // Calling an empty std::function would throw std::bad_function_call, hence the test.
  if (after_warmup)
    after_warmup();

  writer.write_adapt_finish(sampler);
  sampler.write_sampler_state(sample_writer);
  if (after_state)
    after_state();

  // Restarting the clock here keeps the hooks and the state output out of both durations.
  start = std::chrono::steady_clock::now();
  // Here true stands where warm-up passes save_warmup, so that option has no effect on sampling
  // draws.
  generate_transitions(sampler, num_samples, num_warmup, num_iterations,
                       num_thin, refresh, true, false, writer, s, model, rng,
                       interrupt, logger, chain_id, num_chains);
  end = std::chrono::steady_clock::now();
  const double sample_delta_t = elapsed_seconds(start, end);

  writer.write_timing(warm_delta_t, sample_delta_t, sample_writer);
  writer.write_timing(warm_delta_t, sample_delta_t, diagnostic_writer);
  writer.log_timing(warm_delta_t, sample_delta_t);
}

}  // namespace internal

void run_sampler(mcmc::base_mcmc& sampler, model::model_base& model,
                 std::vector<double>& cont_vector, int num_warmup,
                 int num_samples, int num_thin, int refresh, bool save_warmup,
                 boost::random::mixmax& rng, callbacks::interrupt& interrupt,
                 callbacks::logger& logger,
                 callbacks::writer& sample_writer,
                 callbacks::writer& diagnostic_writer, std::size_t chain_id,
                 std::size_t num_chains) {
  internal::run_phases(sampler, model, cont_vector, num_warmup, num_samples,
                       num_thin, refresh, save_warmup, rng, interrupt, logger,
                       sample_writer, diagnostic_writer, chain_id, num_chains,
                       {}, {});
}

}  // namespace util
}  // namespace services
}  // namespace vela
