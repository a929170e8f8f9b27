/*
 * Starts the diagonal point at the unit metric and writes it as text.
 */
#include "vela/mcmc/diag_e_point.hpp"

namespace vela {
namespace mcmc {

diag_e_point::diag_e_point(Eigen::Index n)
    : ps_point(n), inv_e_metric_(Eigen::VectorXd::Ones(n)) {}

void diag_e_point::write_metric(vela::callbacks::writer& writer) {
  writer("Diagonal elements of inverse mass matrix:");
  // The transpose hands join_values a row, as the dense point does.
  writer(internal::join_values(inv_e_metric_.transpose()));
}

}  // namespace mcmc
}  // namespace vela
