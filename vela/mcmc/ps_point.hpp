#ifndef VELA_MCMC_PS_POINT_HPP
#define VELA_MCMC_PS_POINT_HPP

#include "vela/callbacks/writer.hpp"

#include <Eigen/Dense>
#include <string>
#include <vector>

namespace vela {
namespace mcmc {

/**
 * A point in phase space: position q, momentum p, the gradient g of the
 * potential at q and the potential V = -log p(q) (+inf where the model
 * refused q). Assignment copies exactly these four, so a plain point can be
 * assigned into a metric's point (and back) without touching the inverse
 * metric or the dynamic type of the target; the samplers keep the ends and
 * the proposals of a trajectory as plain points.
 *
 * Points are held by value and never deleted through this class.
 */
class ps_point {
 public:
  explicit ps_point(Eigen::Index n);
  ps_point(const ps_point&) = default;
  ps_point& operator=(const ps_point&) = default;

  Eigen::VectorXd q;
  Eigen::VectorXd p;
  Eigen::VectorXd g;
  double V{0};

  /** Appends the names of q, then "p_" and "g_" followed by the model's names.
   */
  virtual void get_param_names(std::vector<std::string>& model_names,
                               std::vector<std::string>& names);
  /** Appends q, then p, then g. */
  virtual void get_params(std::vector<double>& values);
  /** Writes the inverse metric as text lines; nothing for a plain point. */
  virtual void write_metric(vela::callbacks::writer& writer);
};

namespace internal {
/**
 * The values of v joined by ", ", each as a default text stream writes it
 * (six significant digits, %g style): the form of the metric's text lines.
 */
std::string join_values(const Eigen::Ref<const Eigen::RowVectorXd>& v);
}  // namespace internal

}  // namespace mcmc
}  // namespace vela

#endif
