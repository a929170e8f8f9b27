#include "vela/services/util/mcmc_writer.hpp"

#include "vela/model/message_buffer.hpp"

#include <exception>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace util {

namespace {

// The three number lines of the timing block. The second and third begin
// with as many spaces as " Elapsed Time: " has characters, so that the
// three numbers start in one column.
std::vector<std::string> timing_lines(double warm_delta_t,
                                      double sample_delta_t) {
  const std::string title(" Elapsed Time: ");
  const std::string indent(title.size(), ' ');
  std::stringstream warm, sample, total;
  warm << title << warm_delta_t << " seconds (Warm-up)";
  sample << indent << sample_delta_t << " seconds (Sampling)";
  total << indent << warm_delta_t + sample_delta_t << " seconds (Total)";
  return {warm.str(), sample.str(), total.str()};
}

}  // namespace

mcmc_writer::mcmc_writer(callbacks::writer& sample_writer,
                         callbacks::writer& diagnostic_writer,
                         callbacks::logger& logger)
    : sample_writer_(sample_writer),
      diagnostic_writer_(diagnostic_writer),
      logger_(logger) {}

void mcmc_writer::write_sample_names(mcmc::sample& /* sample */,
                                     mcmc::base_mcmc& sampler,
                                     model::model_base& model) {
  std::vector<std::string> names{"lp__", "accept_stat__"};
  num_sample_params_ = names.size();
  sampler.get_sampler_param_names(names);
  num_sampler_params_ = names.size() - num_sample_params_;
  model.constrained_param_names(names, true, true);
  num_model_params_
      = names.size() - num_sample_params_ - num_sampler_params_;
  sample_writer_(names);
}

void mcmc_writer::write_sample_params(boost::random::mixmax& rng,
                                      mcmc::sample& sample,
                                      mcmc::base_mcmc& sampler,
                                      model::model_base& model) {
  // The row's vectors are the writer's own, reused from row to row.
  values_.clear();
  values_.push_back(sample.log_prob());
  values_.push_back(sample.accept_stat());
  sampler.get_sampler_params(values_);

  const Eigen::VectorXd& q = sample.cont_params();
  cont_params_.assign(q.data(), q.data() + q.size());
  disc_params_.clear();
  model_values_.clear();
  model::message_buffer msgs;
  try {
    model.write_array(rng, cont_params_, disc_params_, model_values_, true,
                      true, &msgs.stream());
  } catch (const std::domain_error& e) {
    // A rejected value costs this row its model values, not the run.
    msgs.log_to(logger_);
    msgs.stream().str("");
    logger_.info(e.what());
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    msgs.log_to(logger_);
    logger_.info(e.what());
    throw;
  }
  msgs.log_to(logger_);

  values_.insert(values_.end(), model_values_.begin(), model_values_.end());
  if (model_values_.size() < num_model_params_)
    values_.insert(values_.end(), num_model_params_ - model_values_.size(),
                   std::numeric_limits<double>::quiet_NaN());
  sample_writer_(values_);
}

void mcmc_writer::write_diagnostic_names(mcmc::sample /* sample */,
                                         mcmc::base_mcmc& sampler,
                                         model::model_base& model) {
  std::vector<std::string> names{"lp__", "accept_stat__"};
  sampler.get_sampler_param_names(names);
  std::vector<std::string> model_names;
  model.unconstrained_param_names(model_names, false, false);
  sampler.get_sampler_diagnostic_names(model_names, names);
  diagnostic_writer_(names);
}

void mcmc_writer::write_diagnostic_values(mcmc::sample& sample,
                                          mcmc::base_mcmc& sampler) {
  // Without a diagnostic file a sampling run would otherwise gather a row
  // of a few hundred values per draw only to throw it away.
  if (diagnostic_writer_.discards_lines())
    return;
  values_.clear();
  values_.push_back(sample.log_prob());
  values_.push_back(sample.accept_stat());
  sampler.get_sampler_params(values_);
  sampler.get_sampler_diagnostics(values_);
  diagnostic_writer_(values_);
}

void mcmc_writer::write_adapt_finish(mcmc::base_mcmc& /* sampler */) {
  sample_writer_("Adaptation terminated");
}

void mcmc_writer::write_timing(double warm_delta_t, double sample_delta_t,
                               callbacks::writer& writer) {
  writer();
  for (const std::string& line : timing_lines(warm_delta_t, sample_delta_t))
    writer(line);
  writer();
}

void mcmc_writer::log_timing(double warm_delta_t, double sample_delta_t) {
  logger_.info("");
  for (const std::string& line : timing_lines(warm_delta_t, sample_delta_t))
    logger_.info(line);
  logger_.info("");
}

}  // namespace util
}  // namespace services
}  // namespace vela
