#ifndef VELA_MCMC_UNIT_E_POINT_HPP
#define VELA_MCMC_UNIT_E_POINT_HPP

#include "vela/mcmc/ps_point.hpp"

namespace vela {
namespace mcmc {

/**
 * The point of the unit metric. Its inverse metric is n ones; nothing reads
 * it but the adapted-metric record.
 */
class unit_e_point : public ps_point {
 public:
  explicit unit_e_point(Eigen::Index n);
  unit_e_point(const unit_e_point&) = default;
  using ps_point::operator=;

  Eigen::VectorXd inv_e_metric_;

  void write_metric(vela::callbacks::writer& writer) override;
};

}  // namespace mcmc
}  // namespace vela

#endif
