#ifndef VELA_MCMC_BASE_ADAPTATION_HPP
#define VELA_MCMC_BASE_ADAPTATION_HPP

namespace vela {
namespace mcmc {

/**
 * What the warm-up adaptations share: they can be restarted. Held by value
 * inside the adapters, never deleted through this class.
 */
class base_adaptation {
 public:
  virtual void restart() {}
};

}  // namespace mcmc
}  // namespace vela

#endif
