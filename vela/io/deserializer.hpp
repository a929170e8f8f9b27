#ifndef VELA_IO_DESERIALIZER_HPP
#define VELA_IO_DESERIALIZER_HPP

// Reads a model's variables, in declaration order, out of a flat parameter
// vector. Reads hand out views onto the caller's vector, never copies, so a
// differentiable evaluation adds no tape nodes for reading its parameters.
// The vector must outlive the deserializer and every view it handed out.

#include <Eigen/Dense>

#include <cstddef>
#include <stdexcept>
#include <type_traits>

namespace vela {
namespace io {

template <typename T>
class deserializer {
 public:
  using vector_t = Eigen::Matrix<T, Eigen::Dynamic, 1>;

  // data_r and data_i are any contiguous containers (std::vector or Eigen
  // vector) of T and int.
  template <typename RVec, typename IVec>
  deserializer(RVec& data_r, IVec& data_i)
      : data_r_(data_r.data()),
        size_r_(static_cast<std::size_t>(data_r.size())),
        data_i_(data_i.data()),
        size_i_(static_cast<std::size_t>(data_i.size())),
        pos_r_(0) {}

  template <typename RVec>
  explicit deserializer(RVec& data_r)
      : data_r_(data_r.data()),
        size_r_(static_cast<std::size_t>(data_r.size())),
        data_i_(nullptr),
        size_i_(0),
        pos_r_(0) {}

  // Fails when fewer than m real values are left to read.
  inline void check_r_capacity(std::size_t m) const {
    if (m > size_r_ - pos_r_) throw_no_more_scalars();
  }

  // The next m values as a read-only view; advances the read position.
  template <typename Ret>
  Eigen::Map<const vector_t> read(std::size_t m) {
    static_assert(std::is_same<Ret, vector_t>::value,
                  "only column vectors of the scalar type are read");
    check_r_capacity(m);
    if (m == 0) return Eigen::Map<const vector_t>(nullptr, 0);
    Eigen::Map<const vector_t> view(data_r_ + pos_r_,
                                    static_cast<Eigen::Index>(m));
    pos_r_ += m;
    return view;
  }

  std::size_t available_r() const { return size_r_ - pos_r_; }
  std::size_t available_i() const { return size_i_; }

 private:
  [[noreturn]] [[gnu::cold]] [[gnu::noinline]] static void
  throw_no_more_scalars() {
    throw std::runtime_error("no more scalars to read");
  }

  const T* data_r_;
  std::size_t size_r_;
  const int* data_i_;
  std::size_t size_i_;
  std::size_t pos_r_;
};

}  // namespace io
}  // namespace vela

#endif
