#ifndef VELA_SERVICES_DIAGNOSE_DIAGNOSE_HPP
#define VELA_SERVICES_DIAGNOSE_DIAGNOSE_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/test_gradients.hpp"
#include "vela/services/util/create_rng.hpp"
#include "vela/services/util/initialize.hpp"

#include <vector>

namespace vela {
namespace services {
namespace diagnose {

/**
 * Checks the model's gradient: finds an initial point (with the Jacobian
 * term), then compares the reverse-mode gradient there with central finite
 * differences and writes the table to the parameter writer and the logger.
 * Nothing is caught: a failed initialisation or an exception out of the
 * model reaches the caller, and no table is written.
 *
 * @param epsilon finite-difference step
 * @param error tolerance on |model gradient - finite difference|
 * @return the number of coordinates that fail the test, so 0 is success
 */
template <class Model>
int diagnose(Model& model, const vela::io::var_context& init,
             unsigned int random_seed, unsigned int chain, double init_radius,
             double epsilon, double error,
             vela::callbacks::interrupt& interrupt,
             vela::callbacks::logger& logger,
             vela::callbacks::writer& init_writer,
             vela::callbacks::writer& parameter_writer) {
  auto rng = util::make_chain_rng(random_seed, chain);
  std::vector<int> disc_vector;
  std::vector<double> cont_vector = util::initialize<true>(
      model, init, rng, init_radius, false, logger, init_writer);
  logger.info("TEST GRADIENT MODE");
  return vela::model::test_gradients<true, true>(
      model, cont_vector, disc_vector, epsilon, error, interrupt, logger,
      parameter_writer);
}

}  // namespace diagnose
}  // namespace services
}  // namespace vela

#endif
