#ifndef VELA_LIB_VELA_MATH_REV_PROFILING_HPP
#define VELA_LIB_VELA_MATH_REV_PROFILING_HPP

// Timing records of profiled blocks, one per block name and thread, and the
// concurrent map that holds them. The compiled model owns the map; the driver
// writes it as the profile table after the method has run.

#include <tbb/concurrent_unordered_map.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace vela {
namespace math {

class profile_info {
 public:
  using clock = std::chrono::steady_clock;

  profile_info()
      : active_(false),
        fwd_pass_time_(0.0),
        rev_pass_time_(0.0),
        n_fwd_AD_passes_(0),
        n_fwd_no_AD_passes_(0),
        n_rev_passes_(0),
        chain_stack_size_sum_(0),
        nochain_stack_size_sum_(0),
        fwd_pass_tp_(),
        rev_pass_tp_(),
        start_chain_stack_size_(0),
        start_nochain_stack_size_(0) {}

  bool is_active() const noexcept { return active_; }

  // Start of the forward pass of a block; chain and no-chain are the tape's
  // stack lengths at that moment.
  void fwd_pass_start(std::size_t chain, std::size_t no_chain) {
    active_ = true;
    start_chain_stack_size_ = chain;
    start_nochain_stack_size_ = no_chain;
    fwd_pass_tp_ = clock::now();
  }

  // End of the forward pass; autodiff tells whether the block recorded nodes
  // (and so will see a reverse pass).
  void fwd_pass_stop(std::size_t chain, std::size_t no_chain, bool autodiff) {
    fwd_pass_time_ +=
        std::chrono::duration<double>(clock::now() - fwd_pass_tp_).count();
    if (autodiff) {
      ++n_fwd_AD_passes_;
      chain_stack_size_sum_ += chain - start_chain_stack_size_;
      nochain_stack_size_sum_ += no_chain - start_nochain_stack_size_;
    } else {
      ++n_fwd_no_AD_passes_;
    }
    active_ = false;
  }

  void rev_pass_start() { rev_pass_tp_ = clock::now(); }

  void rev_pass_stop() {
    rev_pass_time_ +=
        std::chrono::duration<double>(clock::now() - rev_pass_tp_).count();
    ++n_rev_passes_;
  }

  double get_fwd_time() const noexcept { return fwd_pass_time_; }
  double get_rev_time() const noexcept { return rev_pass_time_; }
  std::size_t get_num_no_AD_fwd_passes() const noexcept {
    return n_fwd_no_AD_passes_;
  }
  std::size_t get_num_AD_fwd_passes() const noexcept {
    return n_fwd_AD_passes_;
  }
  std::size_t get_num_rev_passes() const noexcept { return n_rev_passes_; }
  std::size_t get_chain_stack_used() const noexcept {
    return chain_stack_size_sum_;
  }
  std::size_t get_nochain_stack_used() const noexcept {
    return nochain_stack_size_sum_;
  }

 private:
  bool active_;
  double fwd_pass_time_;
  double rev_pass_time_;
  std::size_t n_fwd_AD_passes_;
  std::size_t n_fwd_no_AD_passes_;
  std::size_t n_rev_passes_;
  std::size_t chain_stack_size_sum_;
  std::size_t nochain_stack_size_sum_;
  clock::time_point fwd_pass_tp_;
  clock::time_point rev_pass_tp_;
  std::size_t start_chain_stack_size_;
  std::size_t start_nochain_stack_size_;
};

using profile_key = std::pair<std::string, std::thread::id>;

namespace internal {

struct hash_profile_key {
  std::size_t operator()(const profile_key& key) const {
    // Boost-style hash combine of the two parts.
    const std::size_t h1 = std::hash<std::string>()(key.first);
    const std::size_t h2 = std::hash<std::thread::id>()(key.second);
    return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
  }
};

struct equal_profile_key {
  bool operator()(const profile_key& a, const profile_key& b) const {
    return a.first == b.first && a.second == b.second;
  }
};

}  // namespace internal

using profile_map =
    tbb::concurrent_unordered_map<profile_key, profile_info,
                                  internal::hash_profile_key,
                                  internal::equal_profile_key>;

}  // namespace math
}  // namespace vela

#endif
