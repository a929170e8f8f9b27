#ifndef VELA_MCMC_DIAG_E_POINT_HPP
#define VELA_MCMC_DIAG_E_POINT_HPP

#include "vela/mcmc/ps_point.hpp"

namespace vela {
namespace mcmc {

/**
 * The point of the diagonal metric: it carries the diagonal m of the
 * inverse metric, so that T = p' diag(m) p / 2. All ones until the service
 * assigns the user's metric or a variance window replaces it.
 */
class diag_e_point : public ps_point {
 public:
  explicit diag_e_point(Eigen::Index n);
  diag_e_point(const diag_e_point&) = default;
  using ps_point::operator=;

  Eigen::VectorXd inv_e_metric_;

  /** The heading, then the n diagonal values in one line. */
  void write_metric(vela::callbacks::writer& writer) override;
};

}  // namespace mcmc
}  // namespace vela

#endif
