#ifndef VELA_CALLBACKS_INTERRUPT_HPP
#define VELA_CALLBACKS_INTERRUPT_HPP

namespace vela {
namespace callbacks {

/**
 * Polled once per iteration by every long loop, so that a front end can
 * stop a run from outside (by throwing from an override). The base does
 * nothing.
 */
class interrupt {
 public:
  virtual void operator()() {}
  virtual ~interrupt() {}
};

}  // namespace callbacks
}  // namespace vela

#endif
