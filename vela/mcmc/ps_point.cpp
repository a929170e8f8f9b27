/*
 * Flattens a phase-space point into output columns: get_param_names and get_params both append in
 * the order q, p, g, so each name lines up with its value.
 */
#include "vela/mcmc/ps_point.hpp"

#include <sstream>

namespace vela {
namespace mcmc {

ps_point::ps_point(Eigen::Index n)
    : q(Eigen::VectorXd::Zero(n)),
      p(Eigen::VectorXd::Zero(n)),
      g(Eigen::VectorXd::Zero(n)) {}

// model_names is indexed without a check and needs an entry for each element of q, p and g; names
// a and b give a, b, p_a, p_b, g_a, g_b.
void ps_point::get_param_names(std::vector<std::string>& model_names,
                               std::vector<std::string>& names) {
  names.reserve(names.size() + q.size() + p.size() + g.size());
  for (Eigen::Index i = 0; i < q.size(); ++i)
    names.emplace_back(model_names[i]);
  for (Eigen::Index i = 0; i < p.size(); ++i)
    names.emplace_back("p_" + model_names[i]);
  for (Eigen::Index i = 0; i < g.size(); ++i)
    names.emplace_back("g_" + model_names[i]);
}

void ps_point::get_params(std::vector<double>& values) {
  values.reserve(values.size() + q.size() + p.size() + g.size());
  for (Eigen::Index i = 0; i < q.size(); ++i) values.push_back(q(i));
  for (Eigen::Index i = 0; i < p.size(); ++i) values.push_back(p(i));
  for (Eigen::Index i = 0; i < g.size(); ++i) values.push_back(g(i));
}

void ps_point::write_metric(vela::callbacks::writer& /* writer */) {}

namespace internal {
std::string join_values(const Eigen::Ref<const Eigen::RowVectorXd>& v) {
  std::stringstream ss;
  for (Eigen::Index i = 0; i < v.size(); ++i) {
    // The separator goes before each value except the first, so an empty v gives an empty string.
    if (i > 0) ss << ", ";
    ss << v(i);
  }
  return ss.str();
}
}  // namespace internal

}  // namespace mcmc
}  // namespace vela
