/*
 * Explicitly instantiates the six adaptive samplers with the model base class and the mixmax
 * generator, so that building the file compiles their member functions, including ones that no
 * test calls.
 */
#include "vela/mcmc/adapt_dense_e_nuts.hpp"
#include "vela/mcmc/adapt_dense_e_static_hmc.hpp"
#include "vela/mcmc/adapt_diag_e_nuts.hpp"
#include "vela/mcmc/adapt_diag_e_static_hmc.hpp"
#include "vela/mcmc/adapt_unit_e_nuts.hpp"
#include "vela/mcmc/adapt_unit_e_static_hmc.hpp"
#include "vela/mcmc/fixed_param_sampler.hpp"
#include "vela/model/model_base.hpp"

#include <boost/random/mixmax.hpp>

// An explicit instantiation does not extend to inherited members, so those are compiled only where
// something needs them.
template class vela::mcmc::adapt_unit_e_nuts<vela::model::model_base, boost::random::mixmax>;
template class vela::mcmc::adapt_diag_e_nuts<vela::model::model_base, boost::random::mixmax>;
template class vela::mcmc::adapt_dense_e_nuts<vela::model::model_base, boost::random::mixmax>;
template class vela::mcmc::adapt_unit_e_static_hmc<vela::model::model_base, boost::random::mixmax>;
template class vela::mcmc::adapt_diag_e_static_hmc<vela::model::model_base, boost::random::mixmax>;
template class vela::mcmc::adapt_dense_e_static_hmc<vela::model::model_base, boost::random::mixmax>;
