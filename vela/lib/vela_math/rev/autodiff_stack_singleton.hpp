#ifndef VELA_LIB_VELA_MATH_REV_AUTODIFF_STACK_SINGLETON_HPP
#define VELA_LIB_VELA_MATH_REV_AUTODIFF_STACK_SINGLETON_HPP

#include "vela/lib/vela_math/rev/stack_alloc.hpp"
#include <cstdint>
#include <vector>

namespace vela {
namespace math {

/**
 * Holder of the process's one autodiff tape.
 *
 * The tape itself is the nested AutodiffStackStorage, reached through the
 * plain global pointer instance_ (not per thread, not locked: the task
 * scheduler is capped to one thread). Holder objects are made per
 * scheduler thread by ad_tape_observer; the first holder ever made creates
 * the storage and owns it, later holders share it, and a holder made after
 * the owner is gone creates a fresh storage.
 */
template <typename ChainableT, typename ChainableAllocT>
class AutodiffStackSingleton {
 public:
  struct AutodiffStackStorage {
    AutodiffStackStorage() = default;
    AutodiffStackStorage(const AutodiffStackStorage&) = delete;
    AutodiffStackStorage& operator=(const AutodiffStackStorage&) = delete;

    /** Nodes whose chain() runs in the reverse sweep. */
    std::vector<ChainableT*> chain_stack;
    /** Nodes the sweep skips: leaves, constants, density results. */
    std::vector<ChainableT*> no_chain_stack;
    /** Objects whose destructor runs when the tape is recovered. */
    std::vector<ChainableAllocT*> alloc_stack;
    stack_alloc arena;
    /** Stack lengths when each open nested scope started, innermost last. */
    std::vector<std::uint64_t> nested_chain_sizes;
    std::vector<std::uint64_t> nested_no_chain_sizes;
    std::vector<std::uint64_t> nested_alloc_starts;
  };

  AutodiffStackSingleton() : owns_storage(init()) {}

  ~AutodiffStackSingleton() {
    if (owns_storage && instance_ != nullptr) {
      delete instance_;
      instance_ = nullptr;
    }
  }

  AutodiffStackSingleton(const AutodiffStackSingleton&) = delete;
  AutodiffStackSingleton& operator=(const AutodiffStackSingleton&) = delete;

  /** True when this holder created the storage and frees it. */
  bool owns() const noexcept { return owns_storage; }

  static AutodiffStackStorage* instance_;

 private:
  static bool init() {
    static bool is_initialized = false;
    if (!is_initialized) {
      is_initialized = true;
      instance_ = new AutodiffStackStorage();
      return true;
    }
    if (instance_ == nullptr) {
      instance_ = new AutodiffStackStorage();
      return true;
    }
    return false;
  }

  bool owns_storage;
};

template <typename ChainableT, typename ChainableAllocT>
typename AutodiffStackSingleton<ChainableT,
                                ChainableAllocT>::AutodiffStackStorage*
    AutodiffStackSingleton<ChainableT, ChainableAllocT>::instance_ = nullptr;

}  // namespace math
}  // namespace vela

#endif
