#ifndef VELA_LIB_VELA_MATH_FUNCTOR_GRADIENT_HPP
#define VELA_LIB_VELA_MATH_FUNCTOR_GRADIENT_HPP

#include "vela/lib/vela_math/rev/leaf_block.hpp"
#include "vela/lib/vela_math/rev/recover_memory_nested.hpp"
#include "vela/lib/vela_math/rev/reverse_sweep.hpp"
#include "vela/lib/vela_math/rev/start_nested.hpp"
#include "vela/lib/vela_math/rev/var.hpp"
#include <Eigen/Core>
#include <memory>
#include <vector>

namespace vela {
namespace math {

/**
 * Value fx = f(x) and gradient grad_fx = df/dx of a functional
 * f: (Eigen vector of var) -> var, by one reverse sweep inside a nested
 * scope of the tape. The scope is closed on every exit, so the tape is
 * left as it was found, even while its top level or an outer scope holds
 * nodes.
 *
 * fx and grad_fx are written only once everything that can throw has run:
 * when f, the sweep or an allocation throws, they are left unchanged and
 * the exception passes on unchanged (a std::domain_error from f rejects a
 * sampler's proposal, and the sampler keeps its previous values).
 */
namespace internal {

/**
 * The handle vectors of gradient(), one per level of nesting, kept for the
 * thread's lifetime: a sampler takes thousands of gradients of one size,
 * and reusing the vector keeps each of them free of heap allocation. A
 * functional may itself take gradients, hence one vector per level.
 */
class var_vector_lease {
  using vector_v = Eigen::Matrix<var, Eigen::Dynamic, 1>;
  struct levels {
    std::vector<std::unique_ptr<vector_v>> vectors;
    std::size_t depth = 0;
  };
  static levels& thread_levels() {
    thread_local levels instance;
    return instance;
  }

 public:
  explicit var_vector_lease(Eigen::Index n) : levels_(thread_levels()) {
    if (levels_.vectors.size() == levels_.depth) {
      levels_.vectors.push_back(std::make_unique<vector_v>());
    }
    vector_ = levels_.vectors[levels_.depth].get();
    if (vector_->size() != n) {
      // Built, then swapped in: Eigen's resize is not exception-safe.
      vector_v fresh(n);
      vector_->swap(fresh);
    }
    ++levels_.depth;
  }
  ~var_vector_lease() { --levels_.depth; }
  var_vector_lease(const var_vector_lease&) = delete;
  var_vector_lease& operator=(const var_vector_lease&) = delete;

  vector_v& vector() noexcept { return *vector_; }

 private:
  levels& levels_;
  vector_v* vector_;
};

}  // namespace internal

template <typename F>
void gradient(const F& f, const Eigen::Matrix<double, Eigen::Dynamic, 1>& x,
              double& fx, Eigen::Matrix<double, Eigen::Dynamic, 1>& grad_fx) {
  start_nested();
  try {
    const Eigen::Index n = x.size();
    // Leaves, made in index order in one block, with their handles in a
    // vector kept for this level of nesting; Eigen throws std::bad_alloc
    // for a count whose byte size does not fit.
    internal::var_vector_lease lease(n);
    Eigen::Matrix<var, Eigen::Dynamic, 1>& x_var = lease.vector();
    vari_value<double>* const leaves = internal::make_leaf_block(
        x.data(), static_cast<std::size_t>(n), x_var.data());
    const var fx_var = f(x_var);
    reverse_sweep(fx_var);
    if (grad_fx.size() == n) {
      for (Eigen::Index i = 0; i < n; ++i) {
        grad_fx.coeffRef(i) = leaves[i].adj_;
      }
    } else {
      // A fresh vector, swapped in, so that a failed allocation leaves
      // grad_fx untouched.
      Eigen::Matrix<double, Eigen::Dynamic, 1> g(n);
      for (Eigen::Index i = 0; i < n; ++i) {
        g.coeffRef(i) = leaves[i].adj_;
      }
      grad_fx.swap(g);
    }
    fx = fx_var.val();
  } catch (...) {
    recover_memory_nested();
    throw;
  }
  recover_memory_nested();
}

}  // namespace math
}  // namespace vela

#endif
