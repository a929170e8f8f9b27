/*
 * Starts the dense point at the identity metric and writes the metric out row by row.
 */
#include "vela/mcmc/dense_e_point.hpp"

namespace vela {
namespace mcmc {

dense_e_point::dense_e_point(Eigen::Index n)
    : ps_point(n), inv_e_metric_(Eigen::MatrixXd::Identity(n, n)) {}

void dense_e_point::write_metric(vela::callbacks::writer& writer) {
  writer("Elements of inverse mass matrix:");
  // With no rows the loop writes nothing, so the empty line is written here.
  if (inv_e_metric_.rows() == 0) writer(std::string());
  for (Eigen::Index i = 0; i < inv_e_metric_.rows(); ++i)
    writer(internal::join_values(inv_e_metric_.row(i)));
}

}  // namespace mcmc
}  // namespace vela
