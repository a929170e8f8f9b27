/*
 * Builds a draw from its own copy of q, independent of later changes.
 */
#include "vela/mcmc/sample.hpp"

namespace vela {
namespace mcmc {

sample::sample(const Eigen::VectorXd& q, double log_prob, double stat)
    : cont_params_(q), log_prob_(log_prob), accept_stat_(stat) {}

sample::~sample() {}

}  // namespace mcmc
}  // namespace vela
