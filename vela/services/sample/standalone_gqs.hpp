#ifndef VELA_SERVICES_SAMPLE_STANDALONE_GQS_HPP
#define VELA_SERVICES_SAMPLE_STANDALONE_GQS_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/services/error_codes.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/gq_writer.hpp"

#include <Eigen/Dense>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <cstddef>
#include <exception>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace services {

namespace internal {

/** Number of constrained parameters without and with generated quantities
    (transformed parameters left out of both). */
template <class Model>
void count_constrained_names(const Model& model, std::size_t& num_params,
                             std::size_t& num_with_gqs) {
  std::vector<std::string> names;
  model.constrained_param_names(names, false, false);
  num_params = names.size();
  names.clear();
  model.constrained_param_names(names, false, true);
  num_with_gqs = names.size();
}

}  // namespace internal

/**
 * Re-evaluates the generated quantities of the model for every draw of an
 * earlier run (one chain). The draws hold one row per draw and one column
 * per constrained parameter; each row is mapped back to the unconstrained
 * space and the generated quantities are written as one line under a
 * header of their names.
 *
 * @return 0; 65 for no draws, a wrong column count or a draw that cannot be
 *   unconstrained; 78 for a model without generated quantities; 70 for an
 *   exception while generating
 */
template <class Model>
int standalone_generate(const Model& model, const Eigen::MatrixXd& draws,
                        unsigned int seed,
                        vela::callbacks::interrupt& interrupt,
                        vela::callbacks::logger& logger,
                        vela::callbacks::writer& sample_writer) {
  if (draws.size() == 0) {
    logger.error("Empty set of draws from fitted model.");
    return return_code::DATAERR;
  }
  std::size_t num_params = 0;
  std::size_t num_with_gqs = 0;
  internal::count_constrained_names(model, num_params, num_with_gqs);
  if (!(num_with_gqs > num_params)) {
    logger.error("Model doesn't generate any quantities of interest.");
    return return_code::CONFIG;
  }
  std::stringstream msg;
  if (static_cast<std::size_t>(draws.cols()) != num_params) {
    msg << "Wrong number of parameter values in draws from fitted model.  ";
    msg << "Expecting " << num_params << " columns, ";
    msg << "found " << draws.cols() << " columns.";
    logger.error(msg.str());
    return return_code::DATAERR;
  }
  util::gq_writer writer(sample_writer, logger, static_cast<int>(num_params));
  writer.write_gq_names(model);

  auto rng = util::make_chain_rng(seed, 1);
  std::vector<double> unconstrained_params_r;
  std::vector<double> row(draws.cols());
  try {
    for (Eigen::Index i = 0; i < draws.rows(); ++i) {
      Eigen::Map<Eigen::VectorXd>(row.data(), row.size()) = draws.row(i);
      try {
        model.unconstrain_array(row, unconstrained_params_r, &msg);
      } catch (const std::bad_alloc&) {
        throw;  // memory exhaustion passes to the caller unlogged
      } catch (const std::exception& e) {
        if (msg.str().length() > 0)
          logger.error(msg);
        logger.error(e.what());
        return return_code::DATAERR;
      }
      interrupt();
      writer.write_gq_values(model, rng, unconstrained_params_r);
    }
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::SOFTWARE;
  }
  return return_code::OK;
}

/**
 * The several-chain form: one draws matrix and one writer per chain. The
 * checks run chain by chain first (each chain's header is written as soon
 * as its draws pass), then the chains run as one parallel loop, one task
 * per chain, each with its own generator (stream number chain index + 1,
 * so chain 0 repeats the one-chain form's stream).
 *
 * @return as the one-chain form
 * @throw std::invalid_argument when fewer draw matrices or writers than
 *   chains are given
 */
template <class Model, class Writer>
int standalone_generate(const Model& model, int num_chains,
                        const std::vector<Eigen::MatrixXd>& draws,
                        unsigned int seed,
                        vela::callbacks::interrupt& interrupt,
                        vela::callbacks::logger& logger,
                        std::vector<Writer>& sample_writers) {
  if (num_chains < 0
      || draws.size() < static_cast<std::size_t>(num_chains)
      || sample_writers.size() < static_cast<std::size_t>(num_chains)) {
    std::stringstream msg;
    msg << "standalone_generate: number of chains (" << num_chains
        << ") must not exceed the number of draw sets (" << draws.size()
        << ") nor the number of output writers (" << sample_writers.size()
        << ")";
    throw std::invalid_argument(msg.str());
  }
  if (num_chains == 1)
    return standalone_generate(model, draws[0], seed, interrupt, logger,
                               sample_writers[0]);
  std::size_t num_params = 0;
  std::size_t num_with_gqs = 0;
  internal::count_constrained_names(model, num_params, num_with_gqs);
  if (!(num_with_gqs > num_params)) {
    logger.error("Model doesn't generate any quantities of interest.");
    return return_code::CONFIG;
  }
  const std::size_t chains = static_cast<std::size_t>(num_chains);
  std::vector<util::gq_writer> writers;
  writers.reserve(chains);
  // Reserved before the first is built: the tasks hold references to them.
  std::vector<boost::random::mixmax> rngs;
  rngs.reserve(chains);
  for (std::size_t c = 0; c < chains; ++c) {
    if (draws[c].size() == 0) {
      logger.error("Empty set of draws from fitted model.");
      return return_code::DATAERR;
    }
    if (static_cast<std::size_t>(draws[c].cols()) != num_params) {
      std::stringstream msg;
      msg << "Wrong number of parameter values in draws from fitted model.  ";
      msg << "Expecting " << num_params << " columns, ";
      msg << "found " << draws[c].cols() << " columns in draws from chain "
          << c << ".";
      logger.error(msg.str());
      return return_code::DATAERR;
    }
    writers.emplace_back(sample_writers[c], logger,
                         static_cast<int>(num_params));
    writers.back().write_gq_names(model);
    rngs.emplace_back(
        util::make_chain_rng(seed, static_cast<unsigned int>(c + 1)));
  }

  // A plain flag: the scheduler of this program runs one thread.
  bool error_any = false;
  try {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chains, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t c = range.begin(); c != range.end(); ++c) {
            const Eigen::Index num_cols = draws[0].cols();
            Eigen::VectorXd unconstrained_params_r(num_cols);
            Eigen::VectorXd row(num_cols);
            std::stringstream msg;
            for (Eigen::Index i = 0; i < draws[c].rows(); ++i) {
              if (error_any)
                return;
              row = draws[c].row(i).transpose();
              try {
                model.unconstrain_array(row, unconstrained_params_r, &msg);
              } catch (const std::domain_error& e) {
                if (msg.str().length() > 0)
                  logger.error(msg);
                logger.error(e.what());
                error_any = true;
                return;
              }
              interrupt();
              std::stringstream ss;
              Eigen::VectorXd values;
              try {
                model.write_array(rngs[c], unconstrained_params_r, values,
                                  false, true, &ss);
                if (ss.str().length() > 0)
                  logger.info(ss);
              } catch (const std::domain_error& e) {
                if (ss.str().length() > 0)
                  logger.info(ss);
                logger.info(e.what());
              } catch (const std::bad_alloc&) {
                throw;  // memory exhaustion passes to the caller unlogged
              } catch (const std::exception& e) {
                if (ss.str().length() > 0)
                  logger.info(ss);
                logger.info(e.what());
                throw;
              }
              const Eigen::Index num_gqs
                  = values.size() > static_cast<Eigen::Index>(num_params)
                        ? values.size()
                              - static_cast<Eigen::Index>(num_params)
                        : 0;
              Eigen::MatrixXd gq_values
                  = values.tail(num_gqs);
              sample_writers[c](gq_values);
            }
          }
        },
        tbb::simple_partitioner());
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion passes to the caller unlogged
  } catch (const std::exception& e) {
    logger.error(e.what());
    return return_code::SOFTWARE;
  }
  return error_any ? return_code::DATAERR : return_code::OK;
}

}  // namespace services
}  // namespace vela

#endif
