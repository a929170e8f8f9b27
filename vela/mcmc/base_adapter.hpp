#ifndef VELA_MCMC_BASE_ADAPTER_HPP
#define VELA_MCMC_BASE_ADAPTER_HPP

namespace vela {
namespace mcmc {

/**
 * The on/off switch of warm-up adaptation; the adaptive samplers override
 * disengage_adaptation to fix their step size. Never deleted through this
 * class.
 */
class base_adapter {
 public:
  base_adapter() : adapt_flag_(false) {}

  virtual void engage_adaptation() { adapt_flag_ = true; }
  virtual void disengage_adaptation() { adapt_flag_ = false; }

  bool adapting() const { return adapt_flag_; }

 protected:
  bool adapt_flag_;
};

}  // namespace mcmc
}  // namespace vela

#endif
