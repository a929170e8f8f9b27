#ifndef VELA_SERVICES_SAMPLE_PER_CHAIN_HPP
#define VELA_SERVICES_SAMPLE_PER_CHAIN_HPP

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace vela {
namespace services {
namespace sample {

/**
 * One input or output of every chain of a run, element i serving chain i:
 * references to the caller's objects, which outlive the run. It is made
 * from one object (a run of one chain), from a vector of objects or of
 * pointers to them (one per chain, as the driver holds them), or left
 * absent where the run has no such input or output. The element type of
 * the vector may derive from T, so that a vector of file writers serves
 * where writers are asked for. The constructors are implicit, so that a
 * caller passes its objects and vectors as they are.
 */
template <class T>
class per_chain {
 public:
  /** Absent: the run goes without (see given). */
  per_chain() = default;

  per_chain(T& one) : items_{&one}, given_(true) {}

  template <class U,
            std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
  per_chain(std::vector<U>& objects) : given_(true) {
    items_.reserve(objects.size());
    for (U& object : objects)
      items_.push_back(&object);
  }

  /** From handles (shared or unique pointers): the objects they point to. */
  template <class P, std::enable_if_t<
                         std::is_convertible_v<
                             decltype(&*std::declval<const P&>()), T*>,
                         int> = 0>
  per_chain(const std::vector<P>& handles) : given_(true) {
    items_.reserve(handles.size());
    for (const P& handle : handles)
      items_.push_back(&*handle);
  }

  /** Whether the caller gave this input or output at all; a vector without
      elements is given, and too short for any chain. */
  bool given() const { return given_; }
  std::size_t size() const { return items_.size(); }
  T& operator[](std::size_t i) const { return *items_[i]; }

 private:
  std::vector<T*> items_;
  bool given_ = false;
};

}  // namespace sample
}  // namespace services
}  // namespace vela

#endif
