#ifndef VELA_LIB_VELA_MATH_REV_CHAINABLE_ALLOC_HPP
#define VELA_LIB_VELA_MATH_REV_CHAINABLE_ALLOC_HPP

#include "vela/lib/vela_math/rev/chainable_stack.hpp"

namespace vela {
namespace math {

/**
 * Base of heap objects that the tape owns: construction registers the
 * object on alloc_stack, and the recovery that covers it deletes it
 * through the virtual destructor. Objects must therefore be made with new.
 */
class chainable_alloc {
 public:
  chainable_alloc() {
    ChainableStack::instance_->alloc_stack.push_back(this);
  }
  chainable_alloc(const chainable_alloc&) = delete;
  chainable_alloc& operator=(const chainable_alloc&) = delete;
  virtual ~chainable_alloc() = default;
};

}  // namespace math
}  // namespace vela

#endif
