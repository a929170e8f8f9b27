/*
 * Fills the inverse metric with n ones and, having nothing tuned to report, writes a fixed line.
 */
#include "vela/mcmc/unit_e_point.hpp"

namespace vela {
namespace mcmc {

unit_e_point::unit_e_point(Eigen::Index n)
    : ps_point(n), inv_e_metric_(Eigen::VectorXd::Ones(n)) {}

void unit_e_point::write_metric(vela::callbacks::writer& writer) {
  writer("No free parameters for unit metric");
}

}  // namespace mcmc
}  // namespace vela
