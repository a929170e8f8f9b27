#ifndef VELA_SERVICES_UTIL_MCMC_WRITER_HPP
#define VELA_SERVICES_UTIL_MCMC_WRITER_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/mcmc/base_mcmc.hpp"
#include "vela/mcmc/sample.hpp"
#include "vela/model/model_base.hpp"

#include <boost/random/mixmax.hpp>

#include <cstddef>

namespace vela {
namespace services {
namespace util {

/**
 * The output of one chain: the column names and one row per kept draw of
 * the draw file ("lp__", "accept_stat__", the sampler's columns, the
 * model's constrained values), the matching names and rows of the
 * diagnostic file (the same leading columns, then the sampler's
 * diagnostics), the end-of-warm-up line and the timing block.
 *
 * It formats nothing itself: names, values and messages go to the writers,
 * whose line syntax (separators, comment prefix, precision) is theirs. It
 * owns nothing; the writers and the logger outlive it.
 */
class mcmc_writer {
 public:
  mcmc_writer(callbacks::writer& sample_writer,
              callbacks::writer& diagnostic_writer,
              callbacks::logger& logger);

  /** The draw file's header; fixes the width every later row is padded to. */
  void write_sample_names(mcmc::sample& sample, mcmc::base_mcmc& sampler,
                          model::model_base& model);

  /**
   * One draw row: lp__, accept_stat__, the sampler's values, then the
   * model's constrained values at the draw. A value the model rejects
   * (std::domain_error) is logged at info and the row is still written,
   * NaN where the model wrote nothing; any other exception is logged and
   * rethrown, and no row is written.
   */
  void write_sample_params(boost::random::mixmax& rng, mcmc::sample& sample,
                           mcmc::base_mcmc& sampler,
                           model::model_base& model);

  /** The diagnostic file's header. */
  void write_diagnostic_names(mcmc::sample sample, mcmc::base_mcmc& sampler,
                              model::model_base& model);

  /**
   * One diagnostic row; calls no model. Nothing is gathered when the
   * diagnostic writer discards its lines.
   */
  void write_diagnostic_values(mcmc::sample& sample,
                               mcmc::base_mcmc& sampler);

  /** "Adaptation terminated" on the draw file. */
  void write_adapt_finish(mcmc::base_mcmc& sampler);

  /**
   * The five records of the timing block: a blank line, " Elapsed Time: "
   * and the warm-up seconds, then the sampling seconds and the total under
   * it, a blank line. The numbers use a default text stream (six
   * significant digits), not the writer's precision.
   */
  void write_timing(double warm_delta_t, double sample_delta_t,
                    callbacks::writer& writer);

  /** The timing block at info level on the logger. */
  void log_timing(double warm_delta_t, double sample_delta_t);

 private:
  callbacks::writer& sample_writer_;
  callbacks::writer& diagnostic_writer_;
  callbacks::logger& logger_;
  std::size_t num_sample_params_ = 0;
  std::size_t num_sampler_params_ = 0;
  std::size_t num_model_params_ = 0;
  // The vectors of the rows being written, kept so that a row allocates
  // nothing once the first has sized them.
  std::vector<double> values_;
  std::vector<double> cont_params_;
  std::vector<int> disc_params_;
  std::vector<double> model_values_;
};

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
