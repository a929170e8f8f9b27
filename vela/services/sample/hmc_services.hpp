/*
 * Maps a family of flat-argument functions onto one call, run_hmc_chains, whose status each
 * function returns unchanged. The first three values of the braced settings list choose the
 * algorithm: engine, metric, and whether to adapt. The remaining values are matched by position,
 * so the order of that list is the contract to keep when a parameter is added. Outside the list,
 * an empty {} marks an input or output that the entry does not have, first the inverse metric and
 * last the metric writer. Overloads of one name are told apart by a chain count, an inverse-metric
 * argument or a trailing metric writer.
 */
#ifndef VELA_SERVICES_SAMPLE_HMC_SERVICES_HPP
#define VELA_SERVICES_SAMPLE_HMC_SERVICES_HPP

// The named sampling services of Hamiltonian Monte Carlo: NUTS and static
// HMC over a unit, diagonal or dense metric, with or without adaptation,
// for one chain and, for NUTS, for several. They differ only in the sampler
// that their settings pick, so each is one forward to the chain runner
// (hmc_chains.hpp), which documents the statuses: the entry packs its
// parameters, in their order, into the settings record and passes its
// inputs and outputs on.
//
// The forms without an inverse-metric input start diagonal and dense
// chains from the unit default (n ones, or the identity). The single-chain
// forms run their chain with chain id 1 whatever their chain parameter
// (which picks the generator's stream), so that their progress lines carry
// no chain prefix.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/services/sample/hmc_chains.hpp"
#include "vela/services/sample/hmc_settings.hpp"

#include <cstddef>
#include <vector>

namespace vela {
namespace services {
namespace sample {

// NUTS, unit metric, no adaptation.

/** One chain. */
template <class Model>
int hmc_nuts_unit_e(Model& model, const io::var_context& init,
                    unsigned int random_seed, unsigned int chain,
                    double init_radius, int num_warmup, int num_samples,
                    int num_thin, bool save_warmup, int refresh,
                    double stepsize, double stepsize_jitter, int max_depth,
                    callbacks::interrupt& interrupt, callbacks::logger& logger,
                    callbacks::writer& init_writer,
                    callbacks::writer& sample_writer,
                    callbacks::writer& diagnostic_writer) {
  // The list is positional: engine, metric, adaptation flag, then the run's numbers, with
  // max_depth in 14th place. num_warmup, num_samples and num_thin are neighbouring ints, so
  // swapping two of them would still compile and quietly change the run. The list ends at
  // max_depth because a NUTS run without adaptation has no integration time and no adaptation
  // constants to give. The first {} says there is no inverse metric, the last that there is no
  // metric writer.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::nuts, hmc_metric::unit, false, random_seed, chain,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** num_chains chains, chain i with id init_chain_id + i. */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter>
int hmc_nuts_unit_e(Model& model, std::size_t num_chains,
                    const std::vector<InitContextPtr>& init,
                    unsigned int random_seed, unsigned int init_chain_id,
                    double init_radius, int num_warmup, int num_samples,
                    int num_thin, bool save_warmup, int refresh,
                    double stepsize, double stepsize_jitter, int max_depth,
                    callbacks::interrupt& interrupt, callbacks::logger& logger,
                    std::vector<InitWriter>& init_writer,
                    std::vector<SampleWriter>& sample_writer,
                    std::vector<DiagnosticWriter>& diagnostic_writer) {
  // The same 14 settings as for one chain, with init_chain_id in the place of chain. With
  // init_chain_id 4 and num_chains 3, the chains have ids 4, 5 and 6. One settings record serves
  // the whole run, so step size, jitter and depth limit are common to the chains, while starting
  // points and writers come from the vectors. num_chains is passed on its own and is not derived
  // from the size of a vector.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::unit, false, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

// NUTS, diagonal metric, no adaptation. With several chains, an exception
// out of a chain's run leaves these entries unlogged (loop_failure::escapes)
// where the other entries log it and return 70: their callers take a
// failed chain of this run as an exception and report it themselves (the
// driver leaves it to main, which prints it and exits with status 1), so
// logging it here too would report it twice.

/** One chain, inverse metric read from init_inv_metric. */
template <class Model>
int hmc_nuts_diag_e(Model& model, const io::var_context& init,
                    const io::var_context& init_inv_metric,
                    unsigned int random_seed, unsigned int chain,
                    double init_radius, int num_warmup, int num_samples,
                    int num_thin, bool save_warmup, int refresh,
                    double stepsize, double stepsize_jitter, int max_depth,
                    callbacks::interrupt& interrupt, callbacks::logger& logger,
                    callbacks::writer& init_writer,
                    callbacks::writer& sample_writer,
                    callbacks::writer& diagnostic_writer) {
  // A var_context in third place, where the unit form has random_seed, carries the inverse metric;
  // it goes on right after init, and swapping the two contexts would compile, since they have the
  // same type. The entry does not read it, it only passes the reference along. No loop_failure
  // argument is given here, so the runner's default applies: the escaping behaviour described
  // above belongs to the forms with several chains.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::nuts, hmc_metric::diag, false, random_seed, chain,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** num_chains chains, chain i reading its inverse metric from
    init_inv_metric[i]. */
template <class Model, typename InitContextPtr, typename MetricContextPtr,
          typename InitWriter, typename SampleWriter, typename DiagnosticWriter>
int hmc_nuts_diag_e(Model& model, std::size_t num_chains,
                    const std::vector<InitContextPtr>& init,
                    const std::vector<MetricContextPtr>& init_inv_metric,
                    unsigned int random_seed, unsigned int init_chain_id,
                    double init_radius, int num_warmup, int num_samples,
                    int num_thin, bool save_warmup, int refresh,
                    double stepsize, double stepsize_jitter, int max_depth,
                    callbacks::interrupt& interrupt, callbacks::logger& logger,
                    std::vector<InitWriter>& init_writer,
                    std::vector<SampleWriter>& sample_writer,
                    std::vector<DiagnosticWriter>& diagnostic_writer) {
  // loop_failure::escapes makes this call differ from the dense one. If the third of four chains
  // throws during its run, the caller gets the exception instead of a returned 70; dropping the
  // argument would bring back the log line and the 70, and callers that wait for an exception
  // would miss the failure. The {} before it must stay even though there is no metric writer,
  // because it holds the place ahead of the failure mode.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::diag, false, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {}, loop_failure::escapes);
}

/** num_chains chains from the unit default. */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter>
int hmc_nuts_diag_e(Model& model, std::size_t num_chains,
                    const std::vector<InitContextPtr>& init,
                    unsigned int random_seed, unsigned int init_chain_id,
                    double init_radius, int num_warmup, int num_samples,
                    int num_thin, bool save_warmup, int refresh,
                    double stepsize, double stepsize_jitter, int max_depth,
                    callbacks::interrupt& interrupt, callbacks::logger& logger,
                    std::vector<InitWriter>& init_writer,
                    std::vector<SampleWriter>& sample_writer,
                    std::vector<DiagnosticWriter>& diagnostic_writer) {
  // The {} after init replaces the vector of metric contexts, so a model with 3 unconstrained
  // parameters starts from the inverse metric (1, 1, 1). As the adaptation flag is false, nothing
  // tunes that diagonal afterwards. The failure mode has to match the overload that reads its
  // metric: otherwise, whether a failed chain arrives as an exception or as 70 would depend on
  // where the metric came from.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::diag, false, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {}, loop_failure::escapes);
}

// NUTS, dense metric, no adaptation.

/** One chain, inverse metric read from init_inv_metric. */
template <class Model>
int hmc_nuts_dense_e(Model& model, const io::var_context& init,
                     const io::var_context& init_inv_metric,
                     unsigned int random_seed, unsigned int chain,
                     double init_radius, int num_warmup, int num_samples,
                     int num_thin, bool save_warmup, int refresh,
                     double stepsize, double stepsize_jitter, int max_depth,
                     callbacks::interrupt& interrupt,
                     callbacks::logger& logger, callbacks::writer& init_writer,
                     callbacks::writer& sample_writer,
                     callbacks::writer& diagnostic_writer) {
  // Compared with the diagonal entry only the metric value in second place changes, but the input
  // that it calls for is larger: for n = 3 a dense inverse metric has 9 entries, a diagonal one 3.
  // For the kinetic energy to be well defined, the matrix must be symmetric and positive definite.
  // This function does not look at the contents, so the context given must suit the metric named
  // in the list.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::nuts, hmc_metric::dense, false, random_seed, chain,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** num_chains chains, chain i reading its inverse metric from
    init_inv_metric[i]. */
template <class Model, typename InitContextPtr, typename MetricContextPtr,
          typename InitWriter, typename SampleWriter, typename DiagnosticWriter>
int hmc_nuts_dense_e(Model& model, std::size_t num_chains,
                     const std::vector<InitContextPtr>& init,
                     const std::vector<MetricContextPtr>& init_inv_metric,
                     unsigned int random_seed, unsigned int init_chain_id,
                     double init_radius, int num_warmup, int num_samples,
                     int num_thin, bool save_warmup, int refresh,
                     double stepsize, double stepsize_jitter, int max_depth,
                     callbacks::interrupt& interrupt,
                     callbacks::logger& logger,
                     std::vector<InitWriter>& init_writer,
                     std::vector<SampleWriter>& sample_writer,
                     std::vector<DiagnosticWriter>& diagnostic_writer) {
  // Contexts are matched by index, not by chain id: with init_chain_id 5, the chain with id 6 is
  // chain 1 and reads init_inv_metric[1]. InitContextPtr and MetricContextPtr are deduced
  // separately, so the two vectors may hold different pointer types. There is no loop_failure
  // argument, so an exception out of a chain's run is logged and becomes status 70, unlike in the
  // diagonal entries without adaptation.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::dense, false, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** num_chains chains from the identity. */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter>
int hmc_nuts_dense_e(Model& model, std::size_t num_chains,
                     const std::vector<InitContextPtr>& init,
                     unsigned int random_seed, unsigned int init_chain_id,
                     double init_radius, int num_warmup, int num_samples,
                     int num_thin, bool save_warmup, int refresh,
                     double stepsize, double stepsize_jitter, int max_depth,
                     callbacks::interrupt& interrupt,
                     callbacks::logger& logger,
                     std::vector<InitWriter>& init_writer,
                     std::vector<SampleWriter>& sample_writer,
                     std::vector<DiagnosticWriter>& diagnostic_writer) {
  // The overload is picked by the fourth argument, which is random_seed here and a vector of
  // metric contexts in the form above. For n = 2 the chains start from the rows (1, 0) and (0, 1).
  // Without adaptation that matrix is not tuned, so the run keeps the dense form of the metric
  // while its values stay those of the identity.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::dense, false, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

// NUTS, unit metric, step size adapted; the adapted state goes to the
// metric writers.

/** One chain. */
template <class Model>
int hmc_nuts_unit_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, int max_depth, double delta, double gamma,
    double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // The {} after max_depth holds the 15th place, the integration time, which NUTS does not use.
  // Without it delta would move into that place and gamma into delta's, and since these are
  // doubles the mistake would compile. The list stops at t0: delta, gamma, kappa and t0 steer the
  // step size, and a unit metric needs no warm-up windows for estimating a metric. The true in
  // third place is what turns adaptation on.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::nuts, hmc_metric::unit, true, random_seed, chain,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** num_chains chains, chain i with id init_chain_id + i. */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_unit_e_adapt(
    Model& model, std::size_t num_chains,
    const std::vector<InitContextPtr>& init, unsigned int random_seed,
    unsigned int init_chain_id, double init_radius, int num_warmup,
    int num_samples, int num_thin, bool save_warmup, int refresh,
    double stepsize, double stepsize_jitter, int max_depth, double delta,
    double gamma, double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, std::vector<InitWriter>& init_writer,
    std::vector<SampleWriter>& sample_writer,
    std::vector<DiagnosticWriter>& diagnostic_writer,
    std::vector<MetricWriter>& metric_writer) {
  // One record is shared, so the chains begin with the same stepsize, delta, gamma, kappa and t0;
  // init, the chain id and the writers are what tells them apart. The metric writers are a vector
  // here, where the single-chain form takes one structured_writer. With init_chain_id 1 and
  // num_chains 4 the ids run from 1 to 4. The count of chains is not part of the settings list but
  // an argument of its own.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::unit, true, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

// NUTS, diagonal metric, step size and metric adapted.

/** One chain, inverse metric read from init_inv_metric. */
template <class Model>
int hmc_nuts_diag_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, int max_depth, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // Metric adaptation adds the last three settings, in the order init_buffer, term_buffer, window.
  // They are unsigned values side by side, so a swap would compile: a caller who wants 75, 50 and
  // 25 for them must pass them in just that order, and not with the window between the two
  // buffers. The context in init_inv_metric is only the starting metric here, since the adaptation
  // goes on to change it, and metric_writer receives the adapted state.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::nuts, hmc_metric::diag, true, random_seed, chain,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0,
       init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** num_chains chains, chain i reading its inverse metric from
    init_inv_metric[i]. */
template <class Model, typename InitContextPtr, typename MetricContextPtr,
          typename InitWriter, typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_diag_e_adapt(Model& model, std::size_t num_chains,
                          const std::vector<InitContextPtr>& init,
                          const std::vector<MetricContextPtr>& init_inv_metric,
                          unsigned int random_seed, unsigned int init_chain_id,
                          double init_radius, int num_warmup, int num_samples,
                          int num_thin, bool save_warmup, int refresh,
                          double stepsize, double stepsize_jitter,
                          int max_depth, double delta, double gamma,
                          double kappa, double t0, unsigned int init_buffer,
                          unsigned int term_buffer, unsigned int window,
                          callbacks::interrupt& interrupt,
                          callbacks::logger& logger,
                          std::vector<InitWriter>& init_writer,
                          std::vector<SampleWriter>& sample_writer,
                          std::vector<DiagnosticWriter>& diagnostic_writer,
                          std::vector<MetricWriter>& metric_writer) {
  // Both ends of the metric are connected: chain i starts from init_inv_metric[i] and its adapted
  // state goes out through the metric writers. Unlike the diagonal run without adaptation, this
  // call names no failure mode, so an exception out of a chain's run is logged and returned as 70.
  // Keep that difference in mind when copying one call to make another, since the two otherwise
  // look alike apart from the flag and the extra settings.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::diag, true, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0,
       init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** num_chains chains from the unit default. */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_diag_e_adapt(Model& model, std::size_t num_chains,
                          const std::vector<InitContextPtr>& init,
                          unsigned int random_seed, unsigned int init_chain_id,
                          double init_radius, int num_warmup, int num_samples,
                          int num_thin, bool save_warmup, int refresh,
                          double stepsize, double stepsize_jitter,
                          int max_depth, double delta, double gamma,
                          double kappa, double t0, unsigned int init_buffer,
                          unsigned int term_buffer, unsigned int window,
                          callbacks::interrupt& interrupt,
                          callbacks::logger& logger,
                          std::vector<InitWriter>& init_writer,
                          std::vector<SampleWriter>& sample_writer,
                          std::vector<DiagnosticWriter>& diagnostic_writer,
                          std::vector<MetricWriter>& metric_writer) {
  // Starting from n ones is less of a restriction here than without adaptation, because warm-up
  // replaces the diagonal with an estimate of its own. The metric writers are still passed: they
  // take the adapted result, which does not depend on an inverse metric having been supplied. So
  // the {} after init and the writer at the end are independent choices, one for the input side
  // and one for the output side.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::diag, true, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0,
       init_buffer, term_buffer, window},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

// NUTS, dense metric, step size and metric adapted.

/** One chain, inverse metric read from init_inv_metric. */
template <class Model>
int hmc_nuts_dense_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, int max_depth, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // A dense metric has many more values to estimate than a diagonal one: for n = 10 a symmetric
  // matrix has 55 distinct entries against 10 on the diagonal, so the warm-up settings carry more
  // weight here. The settings list has the same 22 places as the diagonal form and differs in the
  // second alone. The chain parameter goes into the list as the generator's stream: the same
  // random_seed with chain 1 and with chain 2 gives two different streams.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::nuts, hmc_metric::dense, true, random_seed, chain,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0,
       init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** num_chains chains, chain i reading its inverse metric from
    init_inv_metric[i]. */
template <class Model, typename InitContextPtr, typename MetricContextPtr,
          typename InitWriter, typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_dense_e_adapt(Model& model, std::size_t num_chains,
                           const std::vector<InitContextPtr>& init,
                           const std::vector<MetricContextPtr>& init_inv_metric,
                           unsigned int random_seed, unsigned int init_chain_id,
                           double init_radius, int num_warmup, int num_samples,
                           int num_thin, bool save_warmup, int refresh,
                           double stepsize, double stepsize_jitter,
                           int max_depth, double delta, double gamma,
                           double kappa, double t0, unsigned int init_buffer,
                           unsigned int term_buffer, unsigned int window,
                           callbacks::interrupt& interrupt,
                           callbacks::logger& logger,
                           std::vector<InitWriter>& init_writer,
                           std::vector<SampleWriter>& sample_writer,
                           std::vector<DiagnosticWriter>& diagnostic_writer,
                           std::vector<MetricWriter>& metric_writer) {
  // The four writer types are deduced independently, so sample output and metric output may go to
  // different classes. The writer vectors are non-const references and must therefore be named
  // objects, not temporaries, and they must be std::vector itself, since template deduction does
  // not convert from another container. The entry owns none of them; they have to live until this
  // call returns.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::dense, true, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0,
       init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** num_chains chains from the identity. */
template <class Model, typename InitContextPtr, typename InitWriter,
          typename SampleWriter, typename DiagnosticWriter,
          typename MetricWriter>
int hmc_nuts_dense_e_adapt(Model& model, std::size_t num_chains,
                           const std::vector<InitContextPtr>& init,
                           unsigned int random_seed, unsigned int init_chain_id,
                           double init_radius, int num_warmup, int num_samples,
                           int num_thin, bool save_warmup, int refresh,
                           double stepsize, double stepsize_jitter,
                           int max_depth, double delta, double gamma,
                           double kappa, double t0, unsigned int init_buffer,
                           unsigned int term_buffer, unsigned int window,
                           callbacks::interrupt& interrupt,
                           callbacks::logger& logger,
                           std::vector<InitWriter>& init_writer,
                           std::vector<SampleWriter>& sample_writer,
                           std::vector<DiagnosticWriter>& diagnostic_writer,
                           std::vector<MetricWriter>& metric_writer) {
  // The init vector has to be a typed std::vector even when its contents matter little, because
  // InitContextPtr is deduced from it and a bare {} at the call site would give nothing to deduce.
  // The {} used here for the inverse metric is another matter: it is an argument to the runner,
  // and selects the identity as the start. Warm-up then adapts from there, and the result goes to
  // the metric writers.
  return run_hmc_chains(
      model, num_chains,
      {hmc_engine::nuts, hmc_metric::dense, true, random_seed, init_chain_id,
       init_radius, num_warmup, num_samples, num_thin, save_warmup, refresh,
       stepsize, stepsize_jitter, max_depth, {}, delta, gamma, kappa, t0,
       init_buffer, term_buffer, window},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

// Static HMC, one chain each, no adaptation.

template <class Model>
int hmc_static_unit_e(Model& model, const io::var_context& init,
                      unsigned int random_seed, unsigned int chain,
                      double init_radius, int num_warmup, int num_samples,
                      int num_thin, bool save_warmup, int refresh,
                      double stepsize, double stepsize_jitter, double int_time,
                      callbacks::interrupt& interrupt,
                      callbacks::logger& logger, callbacks::writer& init_writer,
                      callbacks::writer& sample_writer,
                      callbacks::writer& diagnostic_writer) {
  // Static HMC fills the opposite place from NUTS: {} stands in 14th position, where NUTS has
  // max_depth, and int_time comes 15th. Leaving out the {} would hand int_time to the depth limit.
  // In static HMC the integration time divided by the step size gives the number of leapfrog
  // steps, so int_time 1.0 with stepsize 0.1 means about 10 steps per transition, where NUTS picks
  // the trajectory length itself.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::unit, false, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** Inverse metric read from init_inv_metric. */
template <class Model>
int hmc_static_diag_e(Model& model, const io::var_context& init,
                      const io::var_context& init_inv_metric,
                      unsigned int random_seed, unsigned int chain,
                      double init_radius, int num_warmup, int num_samples,
                      int num_thin, bool save_warmup, int refresh,
                      double stepsize, double stepsize_jitter, double int_time,
                      callbacks::interrupt& interrupt,
                      callbacks::logger& logger, callbacks::writer& init_writer,
                      callbacks::writer& sample_writer,
                      callbacks::writer& diagnostic_writer) {
  // The list ends at int_time, since nothing is adapted and there are no further constants to
  // give. The supplied inverse metric and stepsize thus remain the tuning for the whole run, apart
  // from the random variation that stepsize_jitter asks for. The context comes straight after init
  // both in the parameters and in the call; the two have one type, so the compiler would not
  // notice if they changed places.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::diag, false, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** From the unit default. */
template <class Model>
int hmc_static_diag_e(Model& model, const io::var_context& init,
                      unsigned int random_seed, unsigned int chain,
                      double init_radius, int num_warmup, int num_samples,
                      int num_thin, bool save_warmup, int refresh,
                      double stepsize, double stepsize_jitter, double int_time,
                      callbacks::interrupt& interrupt,
                      callbacks::logger& logger, callbacks::writer& init_writer,
                      callbacks::writer& sample_writer,
                      callbacks::writer& diagnostic_writer) {
  // The static entries offer the unit default for a single chain too, which the NUTS entries do
  // only in their forms for several chains. The overload is chosen by the third argument, an
  // unsigned int here and a var_context above. With four parameters the diagonal is (1, 1, 1, 1)
  // and, with the adaptation flag false, it stays that way through warm-up.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::diag, false, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** Inverse metric read from init_inv_metric. */
template <class Model>
int hmc_static_dense_e(Model& model, const io::var_context& init,
                       const io::var_context& init_inv_metric,
                       unsigned int random_seed, unsigned int chain,
                       double init_radius, int num_warmup, int num_samples,
                       int num_thin, bool save_warmup, int refresh,
                       double stepsize, double stepsize_jitter,
                       double int_time, callbacks::interrupt& interrupt,
                       callbacks::logger& logger,
                       callbacks::writer& init_writer,
                       callbacks::writer& sample_writer,
                       callbacks::writer& diagnostic_writer) {
  // Only the metric in second place separates this list from the diagonal one, so the context must
  // describe a full n by n matrix: 16 entries for n = 4, not 4. Braced lists refuse narrowing
  // conversions, such as a double variable into an int, which catches some misplaced values at
  // compile time; neighbours of the same type, such as stepsize and stepsize_jitter, are not
  // caught.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::dense, false, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** From the identity. */
template <class Model>
int hmc_static_dense_e(Model& model, const io::var_context& init,
                       unsigned int random_seed, unsigned int chain,
                       double init_radius, int num_warmup, int num_samples,
                       int num_thin, bool save_warmup, int refresh,
                       double stepsize, double stepsize_jitter,
                       double int_time, callbacks::interrupt& interrupt,
                       callbacks::logger& logger,
                       callbacks::writer& init_writer,
                       callbacks::writer& sample_writer,
                       callbacks::writer& diagnostic_writer) {
  // The identity is the dense counterpart of a diagonal of ones, so this run starts from the same
  // kinetic energy as the unit-metric form; the dense representation brings more arithmetic per
  // step without changing the values, as no adaptation follows. To run with a metric of one's own,
  // use the overload that takes init_inv_metric.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::dense, false, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

// Static HMC, one chain each, step size (and, for the diagonal and dense
// metrics, the metric) adapted. The forms with a metric writer save the
// adapted state there, as the NUTS entries do; the others write it nowhere.

/** The adapted state to metric_writer. */
template <class Model>
int hmc_static_unit_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // Both kinds of constants meet here: {} skips the depth limit, int_time is 15th, and delta,
  // gamma, kappa and t0 follow in places 16 to 19. Only the step size is tuned while int_time
  // stays as given, so the work per transition moves with it: at int_time 1.0, a step size that
  // drops from 0.1 to 0.05 raises the leapfrog steps from about 10 to about 20. The metric writer
  // ends the argument list and gets the adapted state.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::unit, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** No metric output. */
template <class Model>
int hmc_static_unit_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  // Told apart from the form above by its missing last argument. Adaptation is still on, as the
  // third value is true, so the sampling is set up in the same way; the final {} only removes the
  // destination for the adapted state. The settings list should be kept identical in the two
  // overloads, or asking for the metric output would change the run itself.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::unit, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** Inverse metric read from init_inv_metric; the adapted state to
    metric_writer. */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // This is the fullest form of the static diagonal service: it has a starting metric and a writer
  // for the result. The three window settings come after t0 in places 20 to 22 and apply because
  // there is a metric to estimate, which is why the unit forms leave them out. The first five
  // doubles after the {}, from int_time to t0, share one type, so check their order by eye when
  // editing the list.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::diag, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** Inverse metric read from init_inv_metric; no metric output. */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  // The supplied inverse metric gives adaptation its start, while the adapted one has no writer to
  // go to. A caller who wants to feed the tuned metric into a later run through init_inv_metric
  // needs the overload with metric_writer. Input and output are separate here as well: reading a
  // metric does not imply saving one.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::diag, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** From the unit default; the adapted state to metric_writer. */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // With an unsigned int in third place and a writer at the end, this overload begins at n ones
  // and hands over what warm-up made of them. That suits a first run, when there is no earlier
  // metric to supply; the saved state can then serve as the source for a later call with
  // init_inv_metric. The settings list is the same as in the form that reads its metric, so only
  // the start differs.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::diag, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** From the unit default; no metric output. */
template <class Model>
int hmc_static_diag_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  // Both optional arguments are {} here, one after init and one at the end, and they mean
  // different things: the first selects the unit default as the start, the second leaves the
  // adapted state without a destination. The window settings are passed even so, because the
  // metric is still estimated during warm-up and used for the draws that follow.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::diag, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** Inverse metric read from init_inv_metric; the adapted state to
    metric_writer. */
template <class Model>
int hmc_static_dense_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // The same 22 places as in the diagonal form, with dense in the second, so that the context must
  // supply a full matrix as the start. Since the off-diagonal entries are adapted too, the metric
  // can follow correlations between parameters, which a diagonal one cannot express. The two
  // contexts and the writer are references to the caller's objects and have to outlive the call.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::dense, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** Inverse metric read from init_inv_metric; no metric output. */
template <class Model>
int hmc_static_dense_e_adapt(
    Model& model, const io::var_context& init,
    const io::var_context& init_inv_metric, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  // The call differs from the one above by its final {} alone. For callers the choice lies in the
  // last argument, so adding or dropping metric_writer switches overloads without a compile error;
  // the status returned does not show which of the two ran. Any setting added to one list belongs
  // in the other as well.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::dense, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, init_inv_metric, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

/** From the identity; the adapted state to metric_writer. */
template <class Model>
int hmc_static_dense_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer,
    callbacks::structured_writer& metric_writer) {
  // From the identity, warm-up has to find the scales and the correlations by itself, so
  // num_warmup and the three window settings decide how good the dense estimate can be. For n = 3
  // that is 6 distinct values, 3 on the diagonal and 3 off it. metric_writer gets the adapted
  // state, which is then the one place besides the sampler where the estimate is kept as
  // structured output.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::dense, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, metric_writer);
}

/** From the identity; no metric output. */
template <class Model>
int hmc_static_dense_e_adapt(
    Model& model, const io::var_context& init, unsigned int random_seed,
    unsigned int chain, double init_radius, int num_warmup, int num_samples,
    int num_thin, bool save_warmup, int refresh, double stepsize,
    double stepsize_jitter, double int_time, double delta, double gamma,
    double kappa, double t0, unsigned int init_buffer, unsigned int term_buffer,
    unsigned int window, callbacks::interrupt& interrupt,
    callbacks::logger& logger, callbacks::writer& init_writer,
    callbacks::writer& sample_writer, callbacks::writer& diagnostic_writer) {
  // The shortest argument list of the static dense adapting forms: the metric is neither read nor
  // saved. The adaptation flag in third place is still true and the constants in places 16 to 22
  // are still needed, so this is not the same run as hmc_static_dense_e from the identity, which
  // keeps its stepsize and its metric as they were given.
  return run_hmc_chains(
      model, 1,
      {hmc_engine::static_integration, hmc_metric::dense, true, random_seed,
       chain, init_radius, num_warmup, num_samples, num_thin, save_warmup,
       refresh, stepsize, stepsize_jitter, {}, int_time, delta, gamma, kappa,
       t0, init_buffer, term_buffer, window},
      init, {}, interrupt, logger, init_writer, sample_writer,
      diagnostic_writer, {});
}

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
