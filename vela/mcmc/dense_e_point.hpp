#ifndef VELA_MCMC_DENSE_E_POINT_HPP
#define VELA_MCMC_DENSE_E_POINT_HPP

#include "vela/mcmc/ps_point.hpp"

namespace vela {
namespace mcmc {

/**
 * The point of the dense metric: it carries the inverse metric M, symmetric
 * positive definite, so that T = p' M p / 2. The identity until the service
 * assigns the user's metric or a covariance window replaces it.
 */
class dense_e_point : public ps_point {
 public:
  explicit dense_e_point(Eigen::Index n);
  dense_e_point(const dense_e_point&) = default;
  using ps_point::operator=;

  Eigen::MatrixXd inv_e_metric_;

  /** The heading, then one line per row (one empty line when n = 0). */
  void write_metric(vela::callbacks::writer& writer) override;
};

}  // namespace mcmc
}  // namespace vela

#endif
